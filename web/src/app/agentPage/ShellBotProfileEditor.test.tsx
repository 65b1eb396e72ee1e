import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { botProfileEntryFor, ShellBotProfileEditor } from "./ShellBotProfileEditor";

const share = vi.hoisted(() => ({ shareBotDisplayName: vi.fn(async () => undefined) }));
vi.mock("../../agents/profile/shareBotDisplayName", () => share);

const bot = (id: string, label: string): ConversationEntry => ({ id, name: id, label, kind: "bot" });
const stream: ConversationEntry = { id: "general", name: "general", label: "general", kind: "stream" };

describe("botProfileEntryFor", () => {
  test.each<[string, string | null, string | undefined]>([
    ["a bot entry", "scout", "Scout"],
    ["a conversation entry that is a bot", "zezi-voz", "Ostra"],
    ["a presenter bot without an entry", "rev", "Rev"],
    ["the presenter's copy of the built-in agent", "ostra", "Ostra Copy"],
    ["a stream", "general", undefined],
    ["the built-in agent before its entry is listed", "zezi-voz", "Ostra"],
    ["nothing", null, undefined],
  ])("%s", (name, id, label) => {
    const entries = name.startsWith("the built-in agent before") ? [stream] : [stream, bot("zezi-voz", "Ostra")];
    const found = botProfileEntryFor(id, [bot("scout", "Scout")], entries, [
      { id: "rev", name: "Rev — reviews code" },
      { id: "ostra", name: "Ostra Copy" },
    ]);
    expect(found?.label).toBe(label);
  });
});

describe("ShellBotProfileEditor", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test("a save refreshes the shell and shares the name for the bot", () => {
    const onSaved = vi.fn();
    render(<ShellBotProfileEditor entry={bot("scout", "Scout")} memberKey={"a".repeat(64)} tenantUrl="wss://chat.acme.example" onClose={vi.fn()} onSaved={onSaved} />);
    act(() => {
      vi.advanceTimersByTime(400);
    });
    expect(onSaved).toHaveBeenCalledTimes(1);
    expect(share.shareBotDisplayName).toHaveBeenCalledWith("scout", "Scout", "a".repeat(64), "wss://chat.acme.example");
  });

  test("nothing without an entry", () => {
    render(<ShellBotProfileEditor entry={undefined} memberKey={null} tenantUrl="" onClose={vi.fn()} onSaved={vi.fn()} />);
    expect(screen.queryByTestId("bot-profile-overlay")).toBeNull();
  });
});
