import { describe, expect, it, vi } from "vitest";
import type { Shell } from "./shell";
import { voiceCallFeed } from "./ShellVoiceCall";

/** The parts of the shell the call reads, the rest left out. */
function shellWith({ view = "channel", tenantUrl = "ws://127.0.0.1:3000", connected = true, callOpen = true } = {}) {
  const calls: string[] = [];
  const bot = { id: "scout", name: "Scout", busy: false, activity: "idle", messages: [{ id: "m1", role: "bot", text: "Found **two** leads." }] };
  const shell = {
    state: { callOpen, bumpRefresh: () => calls.push("refresh") },
    router: { route: { view, botId: view === "bot" ? "scout" : null, channelId: view === "channel" ? "zezi-voz" : null } },
    routeChannel: view === "channel" ? "zezi-voz" : null,
    conversationKind: view === "channel" ? "builtin-agent" : "bot",
    tenantUrl,
    connected,
    effectiveRole: "builder",
    directoryBots: { data: [] },
    relay: {
      publicKey: "ab".repeat(32),
      channels: [],
      channelMembers: new Map(),
      activeChannelId: null,
      messages: [],
      messagesByChannel: new Map(),
      sendMessageToChannel: async (channelId: string, text: string) => void calls.push(`relay ${channelId} ${text}`),
    },
    conversations: {
      getChannelMessages: vi.fn(() => []),
      resolveAuthorLabel: () => "Ostra",
      sendChannelMessage: async (id: string, text: string) => void calls.push(`conversation ${id} ${text}`),
    },
    agentWorking: { botWorking: false, startWorking: () => undefined, onSendError: () => undefined },
    desk: {
      harnessBusy: true,
      harness: {
        botsLoading: false,
        activeBot: {
          id: "ostra",
          messages: [
            { id: "h1", kind: "text", role: "user", text: "Open the report" },
            { id: "h2", kind: "text", role: "assistant", text: "The report is **open**." },
            { id: "h3", kind: "activity", text: "screenshot" },
          ],
        },
        sendTurn: async (text: string, role?: string) => void calls.push(`harness ${text} ${role}`),
      },
    },
    presenter: {
      presenter: {
        selectedBot: bot,
        connected: true,
        sending: false,
        sendTurn: async (text: string, options?: object) => void calls.push(`presenter ${text} ${JSON.stringify(options ?? {})}`),
        createAgentsFromRequest: async () => false,
        createBot: async () => ({}),
      },
    },
    bots: { ensureBotChannel: async () => "bot-channel", rememberTypedText: (botId: string, text: string) => void calls.push(`kept for ${botId} ${text}`) },
  };
  return { shell: shell as unknown as Shell, calls };
}

describe("what the shell feeds the call", () => {
  it("works out nothing while the call is closed", () => {
    const { shell } = shellWith({ callOpen: false });
    expect(voiceCallFeed(shell).canSend).toBe(false);
    expect(shell.conversations.getChannelMessages).not.toHaveBeenCalled();
  });

  it("in the built-in agent's session on this computer's community: always, through the local harness with the member's role", async () => {
    const { shell, calls } = shellWith({ connected: false });
    const feed = voiceCallFeed(shell);
    expect([feed.botName, feed.canSend, feed.working]).toEqual(["Ostra", true, true]);
    await feed.send("hello");
    expect(calls).toEqual(["harness hello builder"]);
  });

  it("on the local agent screen (no relay) the call hears the harness's reply that screen shows; with the relay, the relay's", () => {
    const local = voiceCallFeed(shellWith({ connected: false }).shell);
    expect([local.lastReply, local.conversation]).toEqual([{ id: "h2", text: "The report is open." }, "harness:ostra"]);
    const relayed = voiceCallFeed(shellWith({ connected: true }).shell);
    expect([relayed.lastReply, relayed.conversation]).toEqual([null, "builtin:zezi-voz"]);
  });

  it("in the built-in agent's session of a remote community: as a typed turn, while connected", async () => {
    const { shell, calls } = shellWith({ tenantUrl: "wss://acme.tavrin.test" });
    const feed = voiceCallFeed(shell);
    expect(feed.canSend).toBe(true);
    await feed.send("hello");
    expect(calls).toEqual(["conversation zezi-voz hello", "refresh"]);
    expect(voiceCallFeed(shellWith({ tenantUrl: "wss://acme.tavrin.test", connected: false }).shell).canSend).toBe(false);
  });

  it("on a presenter bot's page: its reply, the turn to its channel then to the presenter; without the relay the presenter only, the text kept", async () => {
    const { shell, calls } = shellWith({ view: "bot" });
    const feed = voiceCallFeed(shell);
    expect([feed.botName, feed.lastReply]).toEqual(["Scout", { id: "m1", text: "Found two leads." }]);
    await feed.send("more?");
    expect(calls).toEqual(["relay bot-channel more?", "refresh", 'presenter more? {"botId":"scout","channelId":"bot-channel"}']);

    // Without the relay the presenter only; the text is kept for the bot's channel.
    const offline = shellWith({ view: "bot", connected: false });
    await voiceCallFeed(offline.shell).send("more?");
    expect(offline.calls).toEqual(['presenter more? {"botId":"scout"}', "kept for scout more?"]);
  });
});
