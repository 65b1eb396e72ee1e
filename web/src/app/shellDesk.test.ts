import { describe, expect, test } from "vitest";
import { AccountDeskLimitError } from "../agents/desk";
import type { ShellConversationKind } from "../shell/conversationKind";
import type { Route } from "../platform/hashRouter";
import { deskHarnessEnabled, deskPanelKind, poolSessionBotId, poolSessionState, type DeskPanelInput } from "./shellDesk";

const route = (view: Route["view"], over: Partial<Route> = {}): Route => ({ view, channelId: null, botId: null, settingsSection: "profile", contactId: null, ...over });

describe("the panel beside the page", () => {
  test.each<[string, DeskPanelInput, ReturnType<typeof deskPanelKind>]>([
    ["a presenter bot's page, feature off too", { view: "bot", builtinBotPage: false, kind: "none", computerOn: false }, "presenter"],
    ["the built-in agent's session", { view: "channel", builtinBotPage: false, kind: "builtin-agent", computerOn: true }, "computer"],
    ["the built-in agent's bot page", { view: "bot", builtinBotPage: true, kind: "none", computerOn: true }, "computer"],
    ["the built-in agent with the feature off", { view: "channel", builtinBotPage: false, kind: "builtin-agent", computerOn: false }, "feature-off"],
    ["a bot channel", { view: "channel", builtinBotPage: false, kind: "bot", computerOn: true }, "feature-off"],
    ["a stream", { view: "channel", builtinBotPage: false, kind: "stream", computerOn: true }, null],
    ["a person", { view: "channel", builtinBotPage: false, kind: "person", computerOn: true }, null],
    ["home", { view: "home", builtinBotPage: false, kind: "none", computerOn: true }, null],
  ])("%s", (_, input, expected) => {
    expect(deskPanelKind(input)).toBe(expected);
  });
});

test.each<[string, Route, ShellConversationKind, string | null, string | null]>([
  ["the built-in agent's session asks under its older id", route("channel", { channelId: "c-agent" }), "builtin-agent", "c-agent", "zezi-voz"],
  ["a bot page asks for its bot", route("bot", { botId: "scout" }), "none", null, "scout"],
  ["a bot page without a bot asks for the built-in agent", route("bot", { botId: " " }), "none", null, "ostra"],
  ["a bot channel asks for itself", route("channel", { channelId: "local-bot-7" }), "bot", "local-bot-7", "local-bot-7"],
])("pool session bot: %s", (_, r, kind, channel, expected) => {
  expect(poolSessionBotId(r, kind, channel)).toBe(expected);
});

test("the harness runs on this computer's conversations, or without the pool while the feature is on", () => {
  expect([
    deskHarnessEnabled("zezi-voz", true, false),
    deskHarnessEnabled("local-bot-1", true, false),
    deskHarnessEnabled("c-agent", true, true),
    deskHarnessEnabled("c-agent", false, true),
    deskHarnessEnabled(null, false, false),
  ]).toEqual([true, true, false, true, false]);
});

describe("what the desk reads of the pool session's query", () => {
  const queued = new AccountDeskLimitError({ activeDesks: 3, softCap: 2, queuePosition: 4 }, "Desk limit reached (3/2) — queue position 4");
  test.each([
    ["minting", { error: null, failureReason: null, isLoading: true }, { error: null, queued: false, loading: true }],
    ["a queued account waiting for its retry", { error: null, failureReason: queued, isLoading: true }, { error: queued, queued: true, loading: false }],
    ["a refusal after the last retry", { error: new Error("Computer session failed (401)"), failureReason: null, isLoading: false }, { queued: false, loading: false }],
    ["a desk", { error: null, failureReason: null, isLoading: false }, { error: null, queued: false, loading: false }],
  ])("%s", (_, query, expected) => {
    expect(poolSessionState({ data: undefined, ...query })).toMatchObject(expected);
  });
});
