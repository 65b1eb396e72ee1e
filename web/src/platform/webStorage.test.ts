import { afterEach, describe, expect, test, vi } from "vitest";
import { readStoredJson, readStoredText, readStoredTextIfReadable, removeStoredText, storeText, writeStoredText } from "./webStorage";

const full = new DOMException("quota exceeded", "QuotaExceededError");
const refuse = () => {
  throw full;
};

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe("web storage", () => {
  test("a working store: text and JSON round trip, removal, unparsable JSON reads as nothing and stays", () => {
    expect(storeText("local", "k", JSON.stringify({ a: [1] }))).toBe(true);
    expect(readStoredJson("local", "k")).toEqual({ a: [1] });
    expect(writeStoredText("session", "k", "s")).toBe(true);
    expect([readStoredText("session", "k"), readStoredText("local", "missing"), readStoredTextIfReadable("local", "missing")]).toEqual(["s", null, null]);
    removeStoredText("local", "k");
    expect(readStoredText("local", "k")).toBeNull();
    localStorage.setItem("bad", "{not json");
    expect(readStoredJson("local", "bad")).toBeUndefined();
    expect(localStorage.getItem("bad")).toBe("{not json");
  });

  // A store whose every call throws, and a window that refuses to give its store at all.
  test.each([
    ["a refusing store", () => vi.stubGlobal("localStorage", { getItem: refuse, setItem: refuse, removeItem: refuse }), true],
    ["no store", () => vi.stubGlobal("localStorage", undefined), false],
  ])("%s reads as nothing; only storeText tells a refused write", (_, stub, throws) => {
    stub();
    expect(readStoredText("local", "k")).toBeNull();
    expect(readStoredTextIfReadable("local", "k")).toBeUndefined();
    expect(readStoredJson("local", "k")).toBeUndefined();
    expect(writeStoredText("local", "k", "v")).toBe(false);
    expect(() => removeStoredText("local", "k")).not.toThrow();
    if (throws) expect(() => storeText("local", "k", "v")).toThrow(full);
    else expect(storeText("local", "k", "v")).toBe(false);
  });
});
