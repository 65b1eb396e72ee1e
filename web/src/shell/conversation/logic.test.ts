import { describe, expect, test } from "vitest";
import type { ChatRow, ToolStep } from "../../chat/chatRows";
import { relativeTime } from "./relativeTime";
import { isReplyRow, rowsForThread, showFirstLoadSkeleton, threadReplyCount } from "./threads";
import { formatElapsed, rowToolSteps, toolActivityLabel, workingLabelFor, workingSteps } from "./toolSteps";
import { imageEmbedSource, linkEmbedHref } from "./embedSource";
import { popupSide } from "./popupSide";

describe("tool steps", () => {
  test.each<[string, string]>([
    ["gmail_search", "Checking Gmail"],
    ["Calendar_list_events", "Checking calendar"],
    ["web_search", "Searching"],
    ["fetch_url", "Opening a page"],
    ["screen_capture", "Capturing the desk"],
    ["click_button", "Using the computer"],
    ["computer_use", "Using the computer"],
    ["WORKING", "Working"],
    ["  ", "Working"],
    ["send_dm_tool", "Send DM"],
  ])("%s reads %s", (name, label) => {
    expect(toolActivityLabel(name)).toBe(label);
  });

  const step = (id: string, label: string, status: string, name = label): ToolStep => ({ id, name, label, status });

  test.each<[string, string | undefined, ToolStep[], string]>([
    ["the last running step", "x", [step("1", "Searching", "running"), step("2", "Opening", "running"), step("3", "Done one", "done")], "Opening"],
    ["else the last step", "x", [step("1", "A", "done"), step("2", " B ", "fail")], "B"],
    ["a blank step label", "x", [step("1", " ", "done")], "Working"],
    ["the given label without steps", "Sending…", [], "Sending…"],
    ["a label ending 'is working'", "Ostra is working", [], "Working"],
    ["a blank label", "", [], "Working"],
    ["internal words never show", "Kavel reasoning…", [], "Working"],
    ["nor in a step label", "x", [step("1", "Asking Grok", "running")], "Working"],
    ["'cot' only as a whole word", "Scotland trip", [], "Scotland trip"],
  ])("workingLabelFor: %s", (_name, label, steps, expected) => {
    expect(workingLabelFor(label, steps)).toBe(expected);
  });

  test("the widget's steps: a placeholder, or running steps by their activity", () => {
    expect(workingSteps([])).toEqual([{ id: "agent-loading-working", name: "working", label: "Working", status: "running" }]);
    expect(workingSteps([step("1", "Search Gmail", "running", "gmail_search"), step("2", "Search Gmail", "done", "gmail_search")]).map((s) => s.label)).toEqual(["Checking Gmail", "Search Gmail"]);
    expect(workingLabelFor("x", workingSteps([step("1", "g", "running", "gmail_search")]))).toBe("Checking Gmail");
  });

  test("rowToolSteps adds the tools the text names that no step covers", () => {
    const steps = rowToolSteps([step("s1", "Search Gmail", "done", "gmail_search_messages")], [
      { id: "tool-1-gmail_search_messages", label: "gmail_search_messages" },
      { id: "tool-2-web_fetch", label: "web_fetch" },
      { id: "tool-3-web_fetch", label: "web_fetch" },
    ], "row");
    expect(steps.map((s) => [s.id, s.label, s.status])).toEqual([["s1", "Search Gmail", "done"], ["row-tool-2-web_fetch", "Web Fetch", "done"]]);
  });

  test("formatElapsed", () => {
    expect([0, 5, 65, 600, -3].map(formatElapsed)).toEqual(["0:00", "0:05", "1:05", "10:00", "0:00"]);
  });
});

describe("threads and first load", () => {
  const row = (id: string, rootId?: string) => ({ id, rootId }) as ChatRow;
  const rows = [row("a", "a"), row("b"), row("r1", "a"), row("r2", "a"), row("c", " "), row("orphan", "not-loaded")];

  test("replies show only in their thread; one whose root is not among the rows stays in the main list", () => {
    expect(rows.map(isReplyRow)).toEqual([false, false, true, true, false, true]);
    expect(rowsForThread(rows, null).map((r) => r.id)).toEqual(["a", "b", "c", "orphan"]);
    expect(rowsForThread(rows, "a").map((r) => r.id)).toEqual(["a", "r1", "r2"]);
    expect([threadReplyCount(rows, "a"), threadReplyCount(rows, "b")]).toEqual([2, 0]);
  });

  test("the skeleton shows only for the first load of a view", () => {
    const key = `view-${Math.random()}`;
    expect(showFirstLoadSkeleton({ viewKey: key, loading: true, hasRows: false })).toBe(true);
    expect(showFirstLoadSkeleton({ viewKey: key, loading: true, hasRows: true })).toBe(false);
    expect(showFirstLoadSkeleton({ viewKey: key, loading: true, hasRows: false })).toBe(false);
    expect(showFirstLoadSkeleton({ viewKey: `${key}-other`, loading: false, hasRows: false })).toBe(false);
  });
});

test.each<[number, string]>([
  [0, "just now"],
  [59.9, "just now"],
  [60, "1m ago"],
  [3_599, "59m ago"],
  [3_600, "1h ago"],
  [86_399, "23h ago"],
  [86_400 * 3 + 5, "3d ago"],
  [-10, "just now"],
])("relativeTime(%s) is %s", (seconds, text) => {
  expect(relativeTime(seconds)).toBe(text);
});

describe("embed sources", () => {
  const origins = ["https://media.example.com", "http://127.0.0.1:8799"];
  test.each<[string, string | undefined]>([
    ["https://media.example.com/a.png", "https://media.example.com/a.png"],
    ["http://127.0.0.1:8799/shot.png", "http://127.0.0.1:8799/shot.png"],
    ["https://cdn.example.com/a.png", undefined],
    ["http://127.0.0.1:9222/json", undefined],
    ["http://192.168.1.1/a.png", undefined],
    ["data:image/png;base64,AAAA", "data:image/png;base64,AAAA"],
    ["blob:app://main/1", "blob:app://main/1"],
    ["data:image/svg+xml,<svg onload=alert(1)>", undefined],
    ["data:text/html,hi", undefined],
    ["javascript:alert(1)", undefined],
    ["file:///etc/passwd", undefined],
    ["https://u:p@media.example.com/a.png", undefined],
    ["not a url", undefined],
  ])("image embed %s", (src, expected) => {
    expect(imageEmbedSource(src, origins)).toBe(expected);
  });

  test("a link embed passes link vetting", () => {
    expect(linkEmbedHref("www.example.com")).toBe("https://www.example.com/");
    expect(linkEmbedHref("javascript:alert(1)")).toBeUndefined();
  });
});

describe("popup side", () => {
  // A list from 100 to 600 px; the popup is 80 px high, 4 px from its anchor.
  const list = { top: 100, bottom: 600 };
  test.each<[string, { top: number; bottom: number }, "above" | "below"]>([
    ["room above", { top: 300, bottom: 330 }, "above"],
    ["exactly room above", { top: 184, bottom: 214 }, "above"],
    ["the top message: no room above, room below", { top: 110, bottom: 140 }, "below"],
    ["little room either side: the larger one", { top: 150, bottom: 560 }, "above"],
  ])("%s", (_, anchor, side) => {
    expect(popupSide(anchor, 80, list)).toBe(side);
  });
});
