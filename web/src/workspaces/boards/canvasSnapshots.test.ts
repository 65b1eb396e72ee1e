import { afterEach, describe, expect, test, vi } from "vitest";
import { canvasSnapshotKey, loadCanvasSnapshot, saveCanvasSnapshot } from "./canvasSnapshots";

const ACME = "https://acme.test";
const OTHER = "https://other.test";

describe("canvas snapshots", () => {
  afterEach(() => vi.restoreAllMocks());

  test("kept per community and room: one community's drawing never starts another's board", () => {
    expect(canvasSnapshotKey(ACME, "canvas:strategy")).toBe("platform-canvas:https://acme.test:canvas:strategy");
    expect(saveCanvasSnapshot(ACME, "canvas:strategy", { document: { n: 1 } })).toBe(true);
    expect(loadCanvasSnapshot(ACME, "canvas:strategy")).toEqual({ document: { n: 1 } });
    expect(loadCanvasSnapshot(OTHER, "canvas:strategy")).toBeUndefined();
    expect(loadCanvasSnapshot(ACME, "canvas:sprint")).toBeUndefined();
  });

  test("a stored text that is not JSON reads as none", () => {
    localStorage.setItem(canvasSnapshotKey(ACME, "canvas:strategy"), "{not json");
    expect(loadCanvasSnapshot(ACME, "canvas:strategy")).toBeUndefined();
  });

  test("a full storage or a snapshot that cannot be written is not kept, and nothing throws", () => {
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(saveCanvasSnapshot(ACME, "canvas:strategy", { document: {} })).toBe(false);
    vi.restoreAllMocks();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(saveCanvasSnapshot(ACME, "canvas:strategy", cyclic)).toBe(false);
    expect(loadCanvasSnapshot(ACME, "canvas:strategy")).toBeUndefined();
  });
});
