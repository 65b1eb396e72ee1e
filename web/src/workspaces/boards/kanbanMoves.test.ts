import { describe, expect, test } from "vitest";
import { KANBAN_BOARDS, cloneKanbanBoard, findKanbanBoard, kanbanCardCount, type KanbanBoard } from "./boardData";
import { kanbanDragData, moveKanbanCard, readKanbanDrop } from "./kanbanMoves";

const product = () => cloneKanbanBoard(findKanbanBoard("product1")!);
const columns = (board: KanbanBoard) => Object.fromEntries(board.lists.map((l) => [l.id, l.cards.map((c) => c.id)]));

describe("kanban moves", () => {
  test('"prod1" from Ideation to Testing: gone from Ideation, last in Testing; the static board stays', () => {
    const board = product();
    const moved = moveKanbanCard(board, { cardId: "prod1", fromListId: "ideation" }, "testing");
    expect(columns(moved)).toEqual({ ideation: ["prod2"], development: ["prod3"], testing: ["prod1"], launch: [] });
    const again = moveKanbanCard(moved, { cardId: "prod3", fromListId: "development" }, "testing");
    expect(columns(again).testing).toEqual(["prod1", "prod3"]);
    expect(kanbanCardCount(again)).toBe(3);
    expect(columns(findKanbanBoard("product1")!).ideation).toEqual(["prod1", "prod2"]);
  });

  test.each([
    ["into its own column", { cardId: "prod1", fromListId: "ideation" }, "ideation"],
    ["a card of another board", { cardId: "cont1", fromListId: "ideation" }, "testing"],
    ["a card not in the column the drop names", { cardId: "prod3", fromListId: "ideation" }, "testing"],
    ["from a column the board does not have", { cardId: "prod1", fromListId: "planning" }, "testing"],
    ["onto a column the board does not have", { cardId: "prod1", fromListId: "ideation" }, "review"],
  ])("a drop %s changes nothing", (_, drop, target) => {
    const board = product();
    expect(moveKanbanCard(board, drop, target)).toBe(board);
  });

  test("the board's own card moves, not the record the drop carries", () => {
    const forged = JSON.stringify({ card: { id: "prod1", name: "Forged", description: "", tag: "X" }, fromListId: "ideation" });
    const moved = moveKanbanCard(product(), readKanbanDrop(forged)!, "launch");
    expect(moved.lists.find((l) => l.id === "launch")?.cards).toEqual([{ id: "prod1", name: "New Mobile App", description: "Cross-platform mobile application", tag: "Mobile" }]);
  });
});

describe("drag data", () => {
  test("a card's data reads back as its id and column", () => {
    const card = KANBAN_BOARDS[0]!.lists[0]!.cards[0]!;
    expect(JSON.parse(kanbanDragData(card, "ideation"))).toEqual({ card, fromListId: "ideation" });
    expect(readKanbanDrop(kanbanDragData(card, "ideation"))).toEqual({ cardId: "prod1", fromListId: "ideation" });
  });

  test.each([[""], [null], ["not json"], ["[1]"], ['{"card":{"id":1},"fromListId":"a"}'], ['{"card":{"id":"a"}}'], ['{"card":null,"fromListId":"a"}']])("%j is no card", (text) => {
    expect(readKanbanDrop(text)).toBeNull();
  });
});

describe("cloneKanbanBoard", () => {
  test("lists and cards are copies", () => {
    const original = KANBAN_BOARDS[0]!;
    const copy = cloneKanbanBoard(original);
    expect(copy).toEqual(original);
    expect(copy.lists[0]).not.toBe(original.lists[0]);
    expect(copy.lists[0]!.cards[0]).not.toBe(original.lists[0]!.cards[0]);
  });
});
