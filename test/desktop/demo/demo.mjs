// make demo: the app on a machine that cannot reach the platform. A test tenant on loopback plays a
// small community ("tavrin.test": channels with messages, teammates in the roster, the built-in
// agent answering in #ask-ostra), and a test build of the desktop program (tavrin-webdriver-host,
// which serves the app page built with the test tenants' values, as the desktop suite does) opens
// on it. Closing the window ends the tenant. Everything the program keeps goes to a temporary
// folder: no keyring, no settings or data of the machine's user are touched.
//   node test/desktop/demo/demo.mjs [--build DIR]
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

const { startTenantHost } = await import("../../tenant/index.mjs");

const args = process.argv.slice(2);
const build = resolve(args.includes("--build") ? (args[args.indexOf("--build") + 1] ?? "build") : "build");
const HOST = join(build, "test/desktop/tavrin-webdriver-host");
const PAGE = join(build, "test/desktop/app-page");
const HEADLESS = join(build, "src/tavrin-headless");
for (const path of [HOST, join(PAGE, "index.html"), HEADLESS]) {
  if (!existsSync(path)) {
    console.error(`demo: ${path} is missing; make build makes it`);
    process.exit(2);
  }
}
if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
  console.error("demo: no display to open the window on");
  process.exit(2);
}

const deployment = JSON.parse(readFileSync(new URL("../../../config/deployment.json", import.meta.url), "utf8"));
const tmp = mkdtempSync(join(tmpdir(), "tavrin-demo-"));
const dataDir = join(tmp, "data");
const env = {
  ...process.env,
  HOME: tmp,
  XDG_DATA_HOME: join(tmp, "share"),
  XDG_CONFIG_HOME: join(tmp, "config"),
  XDG_CACHE_HOME: join(tmp, "cache"),
  XDG_STATE_HOME: join(tmp, "state"),
  // No session bus: the identity's wrapping key goes to a key file here, never into a keyring.
  DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(tmp, "no-bus")}`,
  PLATFORM_SKIP_HARNESS_SPAWN: "1",
};

/** The member key the program will sign with: made now, by the same program core, in the same data folder. */
function memberKey() {
  return new Promise((done, fail) => {
    const child = spawn(HEADLESS, ["--data-dir", dataDir], { env, stdio: ["pipe", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (d) => (out += d));
    child.on("error", fail);
    child.on("close", () => {
      const reply = out.split("\n").filter(Boolean).map((line) => JSON.parse(line)).find((m) => m.id === 1);
      if (reply?.ok?.public_key) done(reply.ok.public_key);
      else fail(new Error(`no identity from tavrin-headless: ${out}`));
    });
    child.stdin.end(`${JSON.stringify({ id: 1, cmd: "identity_get_or_create", args: {} })}\n`);
  });
}

const minutesAgo = (m) => Math.floor(Date.now() / 1000) - m * 60;

async function seed(tenant, me) {
  await tenant.directorySeed({
    members: [
      { pubkey: me, displayName: "You", email: "you@example.com", appRole: "admin" },
      { pubkey: "bob", displayName: "Bob Stone", email: "bob@example.com", appRole: "builder" },
      { pubkey: "carol", displayName: "Carol Lin", email: "carol@example.com", appRole: "sales" },
      { pubkey: "dave", displayName: "Dave Ross", email: "dave@example.com", appRole: "support" },
    ],
  });
  for (const [as, name] of [["bob", "Bob Stone"], ["carol", "Carol Lin"], ["dave", "Dave Ross"]]) {
    await tenant.publish({ as, kind: 0, content: JSON.stringify({ name, display_name: name }), tags: [] });
  }
  const channels = [
    ["general", "Everything else", ["bob", "carol", "dave"], [
      ["bob", 52, "Morning all. The spring release goes out on Thursday."],
      ["carol", 47, "Great — I'll tell the customers on the waiting list."],
      ["dave", 12, "Support notes for the release are in the shared folder."],
    ]],
    ["design", "Screens, sketches, reviews", ["bob", "carol"], [
      ["carol", 95, "New onboarding sketches are up, feedback welcome."],
      ["bob", 80, "Love the second one. Can we keep the invite step shorter?"],
    ]],
    ["ask-ostra", "Write here and the community's agent answers", ["bob", "tenantAgent"], [
      ["tenantAgent", 30, "Hello! I'm Ostra, the community's agent. Ask me anything in this channel."],
    ]],
  ];
  for (const [id, about, members, messages] of channels) {
    await tenant.makeGroup({ id, name: id, about, owner: "bob", members: [...members.filter((m) => m !== "bob"), me] });
    for (const [as, ago, content] of messages) {
      await tenant.publish({ as, kind: 9, content, tags: [["h", id]], created_at: minutesAgo(ago) });
    }
  }
  const dm = await tenant.publish({ as: "carol", kind: 41010, content: "", tags: [["p", me]] });
  const dmId = JSON.parse(dm.message.slice("response:".length)).channel_id;
  await tenant.publish({ as: "carol", kind: 9, content: "Do you have ten minutes for the pricing page later?", tags: [["h", dmId]], created_at: minutesAgo(5) });
}

/** The agent answers every new message of the member in #ask-ostra. */
function answerInAskOstra(tenant, me) {
  let since = Math.floor(Date.now() / 1000);
  const answered = new Set();
  let stopped = false;
  const loop = async () => {
    while (!stopped) {
      try {
        const events = await tenant.events({ filter: { kinds: [9], authors: [me], "#h": ["ask-ostra"], since } });
        for (const event of events.sort((x, y) => x.created_at - y.created_at)) {
          if (answered.has(event.id)) continue;
          answered.add(event.id);
          since = Math.max(since, event.created_at);
          const words = `You wrote: “${event.content.slice(0, 200)}”. This is the demo community, so my answers are canned — in a real community I would get to work on it.`.split(" ");
          await tenant.agentReply({ group: "ask-ostra", as: "tenantAgent", tokens: words.map((w, i) => (i === 0 ? w : ` ${w}`)), intervalMs: 60, author: "Ostra" });
        }
      } catch (error) {
        if (!stopped) console.error(`demo: the agent missed a message: ${error.message}`);
      }
      await new Promise((r) => setTimeout(r, 700));
    }
  };
  void loop();
  return () => {
    stopped = true;
  };
}

const tenants = await startTenantHost({ control: false });
let stopAgent = () => {};
try {
  const tenant = await tenants.createTenant({ host: "tavrin.test" });
  const me = await memberKey();
  await seed(tenant, me);
  stopAgent = answerInAskOstra(tenant, me);
  console.log(`demo: the community "tavrin.test" runs on 127.0.0.1:${tenant.port}; close the window to end the demo`);
  const closed = [deployment.tenantHost, `morvale.${deployment.tenantHost}`, deployment.isolatedComputerHost, deployment.updateHost, "morvale.tavrin.test"]
    .filter(Boolean)
    .flatMap((host) => ["--test-host", `${host}=1`]);
  const program = spawn(HOST, [
    "--page-dir", PAGE,
    "--data-dir", dataDir,
    "--test-host", `tavrin.test=${tenant.port}`,
    ...closed,
    "--test-tenant-host", "tavrin.test",
    "--ca-file", tenant.caFile,
    "--ws-ca-file", tenant.caFile,
  ], { env, stdio: "inherit" });
  const stop = () => program.kill("SIGTERM");
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
  const code = await new Promise((done) => program.on("close", (c) => done(c ?? 0)));
  process.exitCode = code;
} finally {
  stopAgent();
  await tenants.close();
  rmSync(tmp, { recursive: true, force: true });
}
