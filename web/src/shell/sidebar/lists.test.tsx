import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import type { ConversationEntry } from "../../chat/conversationEntry";
import { BotList } from "./BotList";
import { resetBotRowState } from "./botRowState";
import { ChannelList } from "./ChannelList";
import { DirectMessageList } from "./DirectMessageList";
import { contextMenuPlacement } from "./SidebarContextMenu";
import { unreadBadgeText } from "./UnreadBadge";

const stream = (id: string, name: string, unreadCount = 0): ConversationEntry => ({ id, name, label: name, kind: "stream", unreadCount });
const bot = (id: string, label: string, unreadCount = 0): ConversationEntry => ({ id, name: id, label, kind: "bot", unreadCount });
const never = () => false;

beforeEach(() => resetBotRowState());

test.each([
  [0, null],
  [-3, null],
  [1, "1"],
  [99, "99"],
  [100, "99+"],
])("badge text for %i", (count, text) => {
  expect(unreadBadgeText(count)).toBe(text);
});

test.each([
  ["inside the window", 100, 100, { left: 108, top: 100 }],
  ["near the right edge", 1000, 100, { left: 844, top: 100 }],
  ["near the bottom", 100, 790, { left: 108, top: 716 }],
  ["at the top left", -50, -50, { left: 8, top: 8 }],
])("menu placement %s", (_name, x, y, expected) => {
  expect(contextMenuPlacement(x, y, 1024, 768)).toEqual(expected);
});

describe("channels", () => {
  test("rows, badges, the active one; the menu acts on its channel and closes", () => {
    const onLeave = vi.fn();
    const onHide = vi.fn();
    const onSelect = vi.fn();
    render(
      <ChannelList
        entries={[stream("c1", "general", 3), stream("c2", "ops", 150)]}
        activeChannelId="c2"
        onSelect={onSelect}
        onHide={onHide}
        onLeave={onLeave}
        onCreate={() => {}}
      />,
    );
    const ops = screen.getByTestId("channel-row-ops");
    expect(ops.getAttribute("aria-current")).toBe("true");
    expect(within(ops).getByTestId("unread-badge").textContent).toBe("99+");
    expect(within(ops).getByLabelText("150 unread")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Create channel" })).toBeTruthy();
    fireEvent.click(screen.getByTestId("channel-row-general"));
    expect(onSelect).toHaveBeenCalledWith("c1");

    fireEvent.contextMenu(screen.getByTestId("channel-row-general"), { clientX: 5000, clientY: 10 });
    const menu = screen.getByTestId("channel-context-menu");
    expect(menu.style.left).toBe(`${window.innerWidth - 180}px`);
    expect(screen.queryByTestId("channel-context-add-members")).toBeNull();
    fireEvent.click(screen.getByTestId("channel-context-leave"));
    expect(onLeave).toHaveBeenCalledWith("c1");
    expect(screen.queryByTestId("channel-context-menu")).toBeNull();

    fireEvent.contextMenu(screen.getByTestId("channel-row-ops"));
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("channel-context-menu")).toBeNull();
    fireEvent.contextMenu(screen.getByTestId("channel-row-ops"));
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId("channel-context-menu")).toBeNull();
    expect(onHide).not.toHaveBeenCalled();
  });

  test("loading shows the skeleton, creating hides the add button, and the section folds", () => {
    render(<ChannelList entries={[]} loading creating onSelect={() => {}} onCreate={() => {}} />);
    expect(screen.getByTestId("conversations-list-skeleton").textContent).toContain("Loading…");
    expect(screen.queryByRole("button", { name: "Create channel" })).toBeNull();
    const section = screen.getByTestId("stream-list");
    fireEvent.click(screen.getByRole("button", { name: "CHANNELS" }));
    expect(section.getAttribute("data-collapsed")).toBe("true");
    expect(screen.queryByTestId("stream-list-body")).toBeNull();
  });
});

test("people: slug ids, presence, the empty text and Remove", () => {
  const onRemove = vi.fn();
  const people: ConversationEntry[] = [
    { id: "p1", name: "a".repeat(64), label: "Ana  Lima", kind: "person", presence: "away", unreadCount: 2 },
    { id: "p2", name: "b".repeat(64), label: "Bo", kind: "person" },
  ];
  const { rerender } = render(<DirectMessageList entries={people} isEntryActive={(e) => e.id === "p2"} onSelect={() => {}} onRemove={onRemove} />);
  expect(screen.getByTestId("person-presence-ana-lima").getAttribute("data-presence")).toBe("away");
  expect(screen.getByTestId("person-presence-bo").textContent).toBe("Offline");
  expect(screen.getByTestId("person-row-bo").getAttribute("aria-current")).toBe("true");
  fireEvent.contextMenu(screen.getByTestId("person-row-ana-lima"));
  fireEvent.click(screen.getByTestId("dm-context-remove"));
  expect(onRemove).toHaveBeenCalledWith("p1");
  rerender(<DirectMessageList entries={[]} isEntryActive={never} onSelect={() => {}} />);
  expect(screen.getByTestId("dm-list").textContent).toContain("No conversations yet");
});

describe("bots", () => {
  const bots = [bot("zezi-voz", "Ostra"), bot("b-help", "Help Desk", 0), bot("b-ops", "Ops Bot", 4)];

  test("working, pin, mark unread and read, hide; the built-in one cannot be deleted", () => {
    const onDelete = vi.fn();
    const onSelect = vi.fn();
    render(
      <BotList entries={bots} isEntryActive={never} botWorking workingEntryId="zezi-voz" needsAttentionIds={["b-ops"]} onSelect={onSelect} onDelete={onDelete} />,
    );
    expect(screen.getByTestId("bot-state-zezi-voz").textContent).toBe("Working");
    expect(screen.getByTestId("bot-working-ostra")).toBeTruthy();
    expect(screen.getByTestId("bot-state-b-ops").textContent).toBe("Needs attention");
    expect(within(screen.getByTestId("bot-row-ops-bot")).getByTestId("unread-badge").textContent).toBe("4");

    fireEvent.contextMenu(screen.getByTestId("bot-row-help-desk"));
    fireEvent.click(screen.getByTestId("bot-context-unread"));
    expect(screen.getByTestId("bot-state-b-help").textContent).toBe("Unread");
    expect(within(screen.getByTestId("bot-row-help-desk")).getByTestId("unread-badge").textContent).toBe("1");

    fireEvent.contextMenu(screen.getByTestId("bot-row-help-desk"));
    fireEvent.click(screen.getByTestId("bot-context-pin"));
    const rows = () => within(screen.getByTestId("bot-list")).getAllByRole("button").filter((b) => b.dataset.testid?.startsWith("bot-row-"));
    expect(rows().map((b) => b.dataset.testid)).toEqual(["bot-row-help-desk", "bot-row-ostra", "bot-row-ops-bot"]);
    fireEvent.contextMenu(screen.getByTestId("bot-row-help-desk"));
    expect(screen.getByTestId("bot-context-pin").textContent).toBe("Unpin");
    fireEvent.keyDown(window, { key: "Escape" });

    fireEvent.click(screen.getByTestId("bot-row-ops-bot"));
    expect(onSelect).toHaveBeenCalledWith("b-ops");
    expect(within(screen.getByTestId("bot-row-ops-bot")).queryByTestId("unread-badge")).toBeNull();

    fireEvent.contextMenu(screen.getByTestId("bot-row-ostra"));
    expect(screen.queryByTestId("bot-context-delete")).toBeNull();
    expect(screen.queryByTestId("bot-context-edit")).toBeNull();
    fireEvent.click(screen.getByTestId("bot-context-hide"));
    expect(screen.queryByTestId("bot-row-ostra")).toBeNull();

    fireEvent.contextMenu(screen.getByTestId("bot-row-ops-bot"));
    fireEvent.click(screen.getByTestId("bot-context-delete"));
    expect(onDelete).toHaveBeenCalledWith("b-ops");
  });

  test("without bots: the empty text and the add button", () => {
    const onNewAgent = vi.fn();
    render(<BotList entries={[]} isEntryActive={never} onSelect={() => {}} onNewAgent={onNewAgent} />);
    expect(screen.getByTestId("bot-list").textContent).toContain("No bots yet");
    act(() => {
      fireEvent.click(screen.getByRole("button", { name: "Create new Bot" }));
    });
    expect(onNewAgent).toHaveBeenCalled();
  });
});
