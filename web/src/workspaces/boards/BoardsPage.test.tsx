import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { getSettings, updateSettings } from "../../platform/settings";
import type { CanvasEditorProps } from "./canvas/CanvasEditor";
import { BoardsPage } from "./BoardsPage";
import { BoardsRail } from "./BoardsRail";
import { KANBAN_CARD_TYPE } from "./kanbanMoves";

// The kit does not run here: a stand-in editor reports what the test tells it.
const editorReports = vi.hoisted(() => ({ status: "local", presence: [] as unknown[] }));
vi.mock("./canvas/CanvasEditor", () => ({
  default: function StandInEditor({ roomId, onStatus, onPresence }: CanvasEditorProps) {
    useEffect(() => {
      onStatus(editorReports.status as never);
      onPresence(editorReports.presence as never);
    }, [onStatus, onPresence]);
    return <div data-testid="tldraw-editor" data-room={roomId} />;
  },
}));

const KEY = "ab".repeat(32);

function show(hash: string) {
  window.history.replaceState(null, "", `#${hash}`);
  return render(
    <>
      <BoardsRail />
      <BoardsPage memberPubkey={KEY} presenterConnected={false} />
    </>,
  );
}

function dataTransfer() {
  const data = new Map<string, string>();
  return { setData: (type: string, value: string) => data.set(type, value), getData: (type: string) => data.get(type) ?? "", effectAllowed: "", dropEffect: "" };
}

const cardsOf = (listId: string) => within(screen.getByTestId(`kanban-column-${listId}`)).queryAllByTestId(/^kanban-card-/).map((el) => el.dataset.testid);

describe("the boards view", () => {
  beforeEach(() => {
    editorReports.status = "local";
    editorReports.presence = [];
    updateSettings({ profile: { ...getSettings().profile, displayName: "Ana" } });
  });
  afterEach(() => window.history.replaceState(null, "", "#/"));

  test("the list: canvases, then the kanban boards with their card counts; a tile opens its board, back returns", async () => {
    show("/boards");
    const list = screen.getByTestId("boards-page-content");
    expect(within(list).getByRole("heading", { level: 1 }).textContent).toBe("Boards");
    expect(list.textContent).toContain("Shared canvases first. Workspace boards from HXW underneath.");
    expect(within(screen.getByTestId("canvas-boards-row")).getAllByRole("button").map((b) => b.dataset.testid)).toEqual([
      "canvas-board-tile-strategy",
      "canvas-board-tile-sprint",
      "canvas-board-tile-architecture",
      "canvas-board-tile-launch",
    ]);
    expect(screen.getByTestId("hxw-board-tile-product1").textContent).toContain("product · 3 cards");
    expect(screen.getByTestId("hxw-board-tile-campaign1").textContent).toContain("campaign · 1 cards");

    fireEvent.click(screen.getByTestId("canvas-board-tile-strategy"));
    expect(window.location.hash).toBe("#/boards/canvas/strategy");
    expect((await screen.findByTestId("canvas-board-detail")).textContent).toContain("Strategy map");
    expect(screen.getByTestId("boards-rail-canvas-strategy").dataset.active).toBe("true");
    expect(screen.getByTestId("boards-rail-canvas-sprint").dataset.active).toBe("false");

    fireEvent.click(screen.getByTestId("boards-back"));
    expect(window.location.hash).toBe("#/boards");
    expect(screen.getByTestId("boards-page-content")).toBeTruthy();
    expect(screen.getByTestId("boards-rail-canvas-strategy").dataset.active).toBe("false");
  });

  test.each([["/boards/kanban/nope"], ["/boards/canvas"], ["/boards/canvas/%E0%A4"]])("%s shows the list", (hash) => {
    show(hash);
    expect(screen.getByTestId("boards-page-content")).toBeTruthy();
  });

  test("a history step is read again", () => {
    show("/boards");
    act(() => {
      window.history.replaceState(null, "", "#/boards/kanban/content1");
      window.dispatchEvent(new PopStateEvent("popstate"));
    });
    expect(screen.getByTestId("kanban-board-detail").textContent).toContain("Content board");
    expect(screen.getByTestId("boards-rail-kanban-content1").dataset.active).toBe("true");
  });

  test("a canvas board: the frame of its room, the member first in the presence, local until the editor says more", async () => {
    show("/boards/canvas/strategy");
    const frame = screen.getByTestId("canvas-collaboration-container");
    expect(frame.dataset.collaborationAdapter).toBe("tldraw-sync");
    expect(frame.dataset.collaborationRoom).toBe("canvas:strategy");
    expect((await screen.findByTestId("tldraw-editor")).dataset.room).toBe("canvas:strategy");
    expect(screen.getByTestId("collaboration-sync-status").textContent).toBe("local · sync ready");
    expect(screen.getAllByTestId("collaboration-participant").map((p) => p.textContent)).toEqual(["Ana (you)", "Mara", "Jonas"]);
  });

  test("a synced canvas shows the peers the editor reports and its status", async () => {
    editorReports.status = "live";
    editorReports.presence = [
      { id: KEY, displayName: "Ana", color: "#635ee7", self: true },
      { id: "cd".repeat(32), displayName: "Ben", color: "#0d9488", self: false },
    ];
    show("/boards/canvas/sprint");
    await screen.findByTestId("tldraw-editor");
    expect(screen.getByTestId("collaboration-sync-status").textContent).toBe("live");
    expect(screen.getAllByTestId("collaboration-participant").map((p) => p.textContent)).toEqual(["Ana (you)", "Ben"]);
  });

  test("a kanban board: a card dragged to another column moves there; foreign drops change nothing; leaving forgets the moves", () => {
    show("/boards/kanban/product1");
    const frame = screen.getByTestId("kanban-collaboration-container");
    expect(frame.dataset.collaborationAdapter).toBe("local");
    expect(frame.dataset.collaborationRoom).toBe("kanban:product1");
    expect(screen.getByTestId("collaboration-sync-status").textContent).toBe("local · sync ready");
    expect(screen.getByTestId("kanban-board-detail").textContent).toContain("Product board");

    const transfer = dataTransfer();
    fireEvent.dragStart(screen.getByTestId("kanban-card-prod1"), { dataTransfer: transfer });
    expect(JSON.parse(transfer.getData(KANBAN_CARD_TYPE))).toMatchObject({ card: { id: "prod1" }, fromListId: "ideation" });
    fireEvent.drop(screen.getByTestId("kanban-column-testing"), { dataTransfer: transfer });
    expect(cardsOf("ideation")).toEqual(["kanban-card-prod2"]);
    expect(cardsOf("testing")).toEqual(["kanban-card-prod1"]);
    expect(screen.getByTestId("kanban-column-count-testing").textContent).toBe("1");

    const foreign = dataTransfer();
    foreign.setData(KANBAN_CARD_TYPE, JSON.stringify({ card: { id: "cont1", name: "Q2 Blog Series" }, fromListId: "planning" }));
    fireEvent.drop(screen.getByTestId("kanban-column-launch"), { dataTransfer: foreign });
    fireEvent.drop(screen.getByTestId("kanban-column-launch"), { dataTransfer: dataTransfer() });
    expect(cardsOf("launch")).toEqual([]);

    fireEvent.click(screen.getByTestId("boards-back"));
    expect(screen.getByTestId("hxw-board-tile-product1").textContent).toContain("product · 3 cards");
    fireEvent.click(screen.getByTestId("hxw-board-tile-product1"));
    expect(cardsOf("ideation")).toEqual(["kanban-card-prod1", "kanban-card-prod2"]);
  });
});
