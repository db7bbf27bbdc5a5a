// The fixtures of the fake Exchange read by a second client, the EWS Managed
// API in JavaScript: it binds the inbox, finds items in Sent Items and saves a
// draft over TLS. A fixture it cannot read is wrong. Prints one line per step.
const ews = require('ews-javascript-api');

async function main() {
  const [endpunkt] = process.argv.slice(2);
  const svc = new ews.ExchangeService(ews.ExchangeVersion.Exchange2010_SP2);
  svc.Credentials = new ews.WebCredentials('max', 'geheim');
  svc.Url = new ews.Uri(endpunkt);
  const eingang = await ews.Folder.Bind(svc, ews.WellKnownFolderName.Inbox);
  console.log(`ordner ${eingang.DisplayName} ${eingang.TotalCount} ${eingang.UnreadCount} ${eingang.Id.UniqueId}`);
  const gefunden = await svc.FindItems(ews.WellKnownFolderName.SentItems, new ews.ItemView(1));
  console.log(`gefunden ${gefunden.TotalCount} ${gefunden.Items.length}`);
  const entwurf = new ews.EmailMessage(svc);
  entwurf.Subject = 'Entwurf';
  entwurf.Body = new ews.MessageBody('Hallo');
  await entwurf.Save(ews.WellKnownFolderName.Drafts);
  console.log(`angelegt ${entwurf.Id.UniqueId}`);
}

main().catch((e) => {
  console.error(`fehler ${e && (e.message || e.toString())}`);
  process.exit(1);
});
