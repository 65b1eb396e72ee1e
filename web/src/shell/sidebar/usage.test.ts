import { beforeEach, describe, expect, test, vi } from "vitest";
import {
  AI_SESSION_DRAINED_PERCENT_KEY,
  AI_SESSION_STARTED_AT_KEY,
  aiSessionDrainedPercent,
  aiSessionStartedAt,
  formatPercent,
  formatSpendOfCap,
  formatSpendUsd,
} from "./usage";

beforeEach(() => sessionStorage.clear());

describe("the usage session", () => {
  test.each([
    ["1700000000000", 1_700_000_000_000, "1700000000000"],
    [null, 42, "42"],
    ["0", 42, "42"],
    ["-5", 42, "42"],
    ["soon", 42, "42"],
    ["", 42, "42"],
  ])("a stored start of %j reads as %d and leaves %j stored", (stored, expected, after) => {
    if (stored !== null) sessionStorage.setItem(AI_SESSION_STARTED_AT_KEY, stored);
    expect(aiSessionStartedAt(42)).toBe(expected);
    expect(sessionStorage.getItem(AI_SESSION_STARTED_AT_KEY)).toBe(after);
  });

  test.each([
    [null, 0],
    ["250", 100],
    ["-3", 0],
    ["abc", 0],
    ["", 0],
    ["12.345", 12.3],
    ["0", 0],
  ])("a drained percent of %j reads as %d", (stored, expected) => {
    if (stored !== null) sessionStorage.setItem(AI_SESSION_DRAINED_PERCENT_KEY, stored);
    expect(aiSessionDrainedPercent()).toBe(expected);
  });

  test("a refused session store reads as nothing and the start is still given", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(aiSessionStartedAt(7)).toBe(7);
    expect(aiSessionDrainedPercent()).toBe(0);
  });
});

describe("usage texts", () => {
  test.each([
    [undefined, "—"],
    [Number.NaN, "—"],
    [Number.POSITIVE_INFINITY, "—"],
    [42.4, "42%"],
    [42.5, "43%"],
    [0, "0%"],
  ])("percent %s is %s", (value, text) => {
    expect(formatPercent(value)).toBe(text);
  });

  test.each([
    [Number.NaN, "$0"],
    [undefined, "$0"],
    [12, "$12"],
    [12.5, "$12.50"],
    [12.004, "$12"],
    [0.999, "$1"],
    [3.456, "$3.46"],
  ])("spend %s is %s", (value, text) => {
    expect(formatSpendUsd(value)).toBe(text);
  });

  test.each([
    [12.5, 40, false, "$12.50/$40"],
    [12.5, undefined, false, "$12.50/Unlimited"],
    [12.5, 40, true, "$12.50/Unlimited"],
    [0, 40, undefined, "$0/Unlimited"],
  ])("spent %s of cap %s (unlimited %s) is %s", (spent, cap, unlimited, text) => {
    expect(formatSpendOfCap(spent, cap, unlimited)).toBe(text);
  });
});
