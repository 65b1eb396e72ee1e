// Helpers of the desktop test pages: every finding goes to the test program's standard output.
const T = window.__TAVRIN__;
async function report(name, ok, detail) {
  await T.invoke('test_report', { name, ok: !!ok, detail: detail === undefined ? null : detail });
}
async function rejection(p) {
  try {
    const v = await p;
    return { resolved: v };
  } catch (e) {
    return { rejected: e, type: typeof e };
  }
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const param = (k) => new URLSearchParams(location.search).get(k);
