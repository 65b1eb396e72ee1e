// make demo: the app on a machine that cannot reach the platform. A test tenant on loopback plays a
// small community ("tavrin.test": channels with messages, teammates in the roster, the built-in
// agent answering in #ask-ostra and in its own conversation, the brain, the presenter with its
// bots, and a desk on "This computer"), and a test build of the desktop program
// (tavrin-webdriver-host, which serves the app page built with the test tenants' values, as the
// desktop suite does) opens on it. Closing the window ends the tenant. Everything the program
// keeps goes to a temporary folder: no keyring, no settings or data of the machine's user are
// touched.
//   node test/desktop/demo/demo.mjs [--build DIR]
// `startDemo` is the same community for a script that drives the window (demo.test.mjs).
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const { startTenantHost, fixtures } = await import("../../tenant/index.mjs");

const deployment = JSON.parse(readFileSync(new URL("../../../config/deployment.json", import.meta.url), "utf8"));

// The local desk's fixed loopback ports ("This computer" in the computer panel).
export const LOCAL_DESK = { viewerPort: 6080, harnessPort: 8799 };

/** The member key the program will sign with: made now, by the same program core, in the same data folder. */
function memberKey(headless, dataDir, env) {
  return new Promise((done, fail) => {
    const child = spawn(headless, ["--data-dir", dataDir], { env, stdio: ["pipe", "pipe", "inherit"] });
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

/** What the demo's agents answer to the member's `content`, as tokens (streamed the way agents stream). */
const cannedTokens = (content) =>
  `You wrote: “${content.slice(0, 200)}”. This is the demo community, so my answers are canned — in a real community I would get to work on it.`
    .split(" ")
    .map((w, i) => (i === 0 ? w : ` ${w}`));

/**
 * The community's agents answer every new message of the member: the built-in agent in #ask-ostra
 * and in its own conversation (the direct channel of the member and the agent), and a presenter
 * bot on its page (the member's message goes to the bot's channel, named by the bot's id; the bot
 * answers in its thread on the presenter's stream).
 */
function answerTheMember(tenant, me) {
  const agent = fixtures.tenantAgent.publicKey;
  let since = Math.floor(Date.now() / 1000);
  const answered = new Set();
  let stopped = false;
  const answer = async (event, groups, bots) => {
    const channel = event.tags.find(([name]) => name === "h")?.[1];
    const group = groups.find((g) => g.id === channel);
    if (!channel || !group) return;
    if (channel === "ask-ostra" || (group.channelType === "dm" && agent in group.members)) {
      await tenant.agentReply({ group: channel, as: "tenantAgent", tokens: cannedTokens(event.content), intervalMs: 60, author: "Ostra" });
      return;
    }
    const bot = bots.find((b) => b.id === group.name);
    if (!bot) return;
    const message = { id: `demo-${event.id}`, role: "bot", text: cannedTokens(event.content).join(""), at: Date.now() };
    await tenant.presenterPush({ event: { kind: "message", threadId: bot.threadId, message } });
  };
  const loop = async () => {
    while (!stopped) {
      try {
        const events = await tenant.events({ filter: { kinds: [9], authors: [me], since } });
        const fresh = events.filter((e) => !answered.has(e.id)).sort((x, y) => x.created_at - y.created_at);
        if (fresh.length > 0) {
          const [groups, { bots }] = await Promise.all([tenant.groups(), tenant.presenter()]);
          for (const event of fresh) {
            answered.add(event.id);
            since = Math.max(since, event.created_at);
            await answer(event, groups, bots);
          }
        }
      } catch (error) {
        if (!stopped) console.error(`demo: an agent missed a message: ${error.message}`);
      }
      await new Promise((r) => setTimeout(r, 700));
    }
  };
  void loop();
  return () => {
    stopped = true;
  };
}

/**
 * The demo community on loopback and what the program needs to open on it: `program` and `args`
 * (tavrin-webdriver-host and its arguments), `env` (the program's environment: its own folders, no
 * session bus); `localDesk` tells whether the desk on "This computer" is served (its fixed ports
 * may be taken). `stop` ends the community and removes the folder.
 */
export async function startDemo({ build = "build" } = {}) {
  const buildDir = resolve(build);
  const program = join(buildDir, "test/desktop/tavrin-webdriver-host");
  const page = join(buildDir, "test/desktop/app-page");
  const headless = join(buildDir, "src/tavrin-headless");
  for (const path of [program, join(page, "index.html"), headless]) {
    if (!existsSync(path)) throw new Error(`${path} is missing; make build makes it`);
  }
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
  const tenants = await startTenantHost({ control: false });
  let stopAgents = () => {};
  const stop = async () => {
    stopAgents();
    await tenants.close();
    rmSync(tmp, { recursive: true, force: true });
  };
  try {
    const tenant = await tenants.createTenant({ host: "tavrin.test" });
    const me = await memberKey(headless, dataDir, env);
    await seed(tenant, me);
    // The services behind the agents page, the brain and the bots, and a desk on this computer.
    for (const name of ["presenter", "harness", "brain"]) await tenant.startService({ name });
    // The local desk's ports are this computer's fixed ones; another program may hold them.
    let localDesk = true;
    try {
      await tenant.startLocalViewer({ port: LOCAL_DESK.viewerPort });
      await tenant.startLocalHarness({ port: LOCAL_DESK.harnessPort });
    } catch (error) {
      localDesk = false;
      console.error(`demo: no desk on "This computer": ${error.message}`);
    }
    stopAgents = answerTheMember(tenant, me);
    const closed = [deployment.tenantHost, `morvale.${deployment.tenantHost}`, deployment.isolatedComputerHost, deployment.updateHost, "morvale.tavrin.test"]
      .filter(Boolean)
      .flatMap((host) => ["--test-host", `${host}=1`]);
    const args = [
      "--page-dir", page,
      "--data-dir", dataDir,
      "--test-host", `tavrin.test=${tenant.port}`,
      ...closed,
      "--test-tenant-host", "tavrin.test",
      "--ca-file", tenant.caFile,
      "--ws-ca-file", tenant.caFile,
    ];
    return { tenant, me, program, args, env, scratch: tmp, localDesk, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

async function main() {
  const args = process.argv.slice(2);
  const build = args.includes("--build") ? (args[args.indexOf("--build") + 1] ?? "build") : "build";
  if (!process.env.DISPLAY && !process.env.WAYLAND_DISPLAY) {
    console.error("demo: no display to open the window on");
    process.exit(2);
  }
  let demo;
  try {
    demo = await startDemo({ build });
  } catch (error) {
    console.error(`demo: ${error.message}`);
    process.exit(2);
  }
  try {
    console.log(`demo: the community "tavrin.test" runs on 127.0.0.1:${demo.tenant.port}; close the window to end the demo`);
    const program = spawn(demo.program, demo.args, { env: demo.env, stdio: "inherit" });
    const stop = () => program.kill("SIGTERM");
    process.on("SIGINT", stop);
    process.on("SIGTERM", stop);
    const code = await new Promise((done) => program.on("close", (c) => done(c ?? 0)));
    process.exitCode = code;
  } finally {
    await demo.stop();
  }
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
