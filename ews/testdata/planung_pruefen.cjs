// The planning fixtures of the fake Exchange read by a second client, the EWS
// Managed API in JavaScript: it binds an event of the planning calendar and
// the calendar folder with its permission set. Prints one line per step.
const ews = require('ews-javascript-api');

async function main() {
  const [endpunkt] = process.argv.slice(2);
  const svc = new ews.ExchangeService(ews.ExchangeVersion.Exchange2010_SP2);
  svc.Credentials = new ews.WebCredentials('max', 'geheim');
  svc.Url = new ews.Uri(endpunkt);
  const termin = await ews.Appointment.Bind(svc, new ews.ItemId('plan-1'));
  console.log(`termin ${termin.Subject} ${termin.Start.ToISOString()} ${termin.IsAllDayEvent} ${termin.AppointmentType}`);
  const satz = new ews.PropertySet(ews.BasePropertySet.IdOnly, [ews.FolderSchema.Permissions]);
  const kalender = await ews.Folder.Bind(svc, ews.WellKnownFolderName.Calendar, satz);
  const rechte = [];
  for (let i = 0; i < kalender.Permissions.Count; i++) {
    const p = kalender.Permissions._getItem(i);
    rechte.push(`${p.UserId.PrimarySmtpAddress || p.UserId.StandardUser}:${p.PermissionLevel}`);
  }
  console.log(`rechte ${rechte.length} ${rechte.join(',')}`);
}

main().catch((e) => {
  console.error(`fehler ${e && (e.message || e.toString())}`);
  process.exit(1);
});
