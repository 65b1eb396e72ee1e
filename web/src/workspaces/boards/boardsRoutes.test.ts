import { afterEach, describe, expect, test, vi } from "vitest";
import { boardsPath, navigateBoards, parseBoardsPath } from "./boardsRoutes";

describe("boards paths", () => {
  test.each([
    ["/boards", { surface: "list", boardId: null }],
    ["/boards/", { surface: "list", boardId: null }],
    ["/boards/canvas/strategy", { surface: "canvas", boardId: "strategy" }],
    ["//boards//kanban//product1/", { surface: "kanban", boardId: "product1" }],
    ["/boards/kanban/a%2Fb%20c", { surface: "kanban", boardId: "a/b c" }],
    ["/boards/canvas", { surface: "list", boardId: null }],
    ["/boards/table/strategy", { surface: "list", boardId: null }],
    ["/settings/canvas/strategy", { surface: "list", boardId: null }],
    ["/boards/canvas/%E0%A4", { surface: "list", boardId: null }],
    ["/boards/canvas/100%", { surface: "list", boardId: null }],
  ])("%s", (path, location) => {
    expect(parseBoardsPath(path)).toEqual(location);
  });

  test("a board's path encodes its id and reads back as the same board", () => {
    expect(boardsPath("canvas", "strategy")).toBe("/boards/canvas/strategy");
    expect(boardsPath("kanban", "a/b c?")).toBe("/boards/kanban/a%2Fb%20c%3F");
    expect(parseBoardsPath(boardsPath("kanban", "a/b c?"))).toEqual({ surface: "kanban", boardId: "a/b c?" });
    expect(boardsPath("list", "strategy")).toBe("/boards");
    expect(boardsPath("canvas", null)).toBe("/boards");
  });
});

describe("navigateBoards", () => {
  afterEach(() => window.history.replaceState(null, "", "#/"));

  test("pushes an entry with the boards view and tells the page; the address already shown pushes nothing", () => {
    const heard = vi.fn();
    window.addEventListener("hashchange", heard);
    const before = window.history.length;
    navigateBoards("/boards/canvas/strategy");
    expect(window.location.hash).toBe("#/boards/canvas/strategy");
    expect(window.history.state).toEqual({ view: "boards" });
    expect(window.history.length).toBe(before + 1);
    expect(heard).toHaveBeenCalledTimes(1);

    navigateBoards("/boards/canvas/strategy");
    expect(window.history.length).toBe(before + 1);
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener("hashchange", heard);
  });
});
