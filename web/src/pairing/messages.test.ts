import { expect, test } from "vitest";
import { isSessionTimeout, pairingErrorMessage } from "./messages";

test.each([
  [new Error("auth rejected: blocked"), "auth rejected: blocked"],
  ["pairing origin not allowed: wss://x", "pairing origin not allowed: wss://x"],
  ["timeout waiting for EOSE", "Pairing took too long. Try again."],
  [new Error("relay said: Timeout Waiting For EOSE now"), "Pairing took too long. Try again."],
  ["", "We couldn't start pairing. Try again."],
  [new Error(""), "We couldn't start pairing. Try again."],
  [undefined, "We couldn't start pairing. Try again."],
  [{ message: "not an error object" }, "We couldn't start pairing. Try again."],
])("pairingErrorMessage(%j) is %j", (failure, text) => {
  expect(pairingErrorMessage(failure)).toBe(text);
});

test("isSessionTimeout reads the message in any letter case", () => {
  expect(isSessionTimeout("Session timed out")).toBe(true);
  expect(isSessionTimeout("pairing: SESSION TIMED OUT")).toBe(true);
  expect(isSessionTimeout("timeout waiting for EOSE")).toBe(false);
  expect(isSessionTimeout(undefined)).toBe(false);
});
