// The fixtures of the fake Exchange read by a second client, the EWS Managed
// API in JavaScript: it binds the inbox, finds items in Sent Items, saves a
// draft, lists a calendar view and binds a contact and a task over TLS. A
// fixture it cannot read is wrong. Prints one line per step.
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
  const ansicht = new ews.CalendarView(new ews.DateTime('2024-05-01T00:00:00Z'),
                                       new ews.DateTime('2024-06-01T00:00:00Z'));
  const termine = await svc.FindAppointments(ews.WellKnownFolderName.Calendar, ansicht);
  console.log(`termine ${termine.Items.map((t) => t.Id.UniqueId).join(',')}`);
  const serie = await ews.Appointment.Bind(svc, new ews.ItemId('serie-1'));
  console.log(`serie ${serie.Subject.trim()} ${serie.Recurrence.Interval} ${serie.Recurrence.NumberOfOccurrences}`);
  const kontakt = await ews.Contact.Bind(svc, new ews.ItemId('kontakt-1'));
  const erste = kontakt.EmailAddresses._getItem(ews.EmailAddressKey.EmailAddress3);
  console.log(`kontakt ${kontakt.DisplayName} ${erste.Address.trim()}`);
  const aufgabe = await ews.Task.Bind(svc, new ews.ItemId('aufgabe-1'));
  console.log(`aufgabe ${aufgabe.Subject} ${aufgabe.IsComplete}`);
}

main().catch((e) => {
  console.error(`fehler ${e && (e.message || e.toString())}`);
  process.exit(1);
});
