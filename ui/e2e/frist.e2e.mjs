// The harness's own waits under the suite's deadline: a state that never comes, awaited by a
// poll and by a Playwright action at once, fails both before ctest's TIMEOUT, leaving time to
// stop the browser; ctest killing the suite fails it.
//   node e2e/frist.e2e.mjs    (ctest passes KELVO_TESTFRIST)
import { browserStarten, warteBis } from './harness.mjs';

if (!(Number(process.env.KELVO_TESTFRIST) > 0)) throw new Error('KELVO_TESTFRIST fehlt');

const browser = await browserStarten();
try {
  const seite = await (await browser.newContext()).newPage();
  await seite.setContent('<p>da</p>');
  const [poll, aktion] = await Promise.allSettled([
    warteBis(() => false, 'nie'),
    seite.locator('#nie').waitFor(),
  ]);
  if (poll.status !== 'rejected' || !/^Zeit abgelaufen: nie/.test(poll.reason.message)) throw new Error(`Poll: ${poll.status}`);
  if (aktion.status !== 'rejected' || aktion.reason.name !== 'TimeoutError') throw new Error(`Aktion: ${aktion.status} ${aktion.reason}`);
} finally {
  await browser.close();
}
console.log('in Ordnung');
