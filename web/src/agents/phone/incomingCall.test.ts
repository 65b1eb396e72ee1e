import { expect, test } from "vitest";
import { incomingCallEvent, isRingingForMember } from "./incomingCall";

const KEY = "ab".repeat(32);
const call = (patch: Record<string, unknown> = {}) => ({ id: "c1", userPubkey: ` ${KEY.toUpperCase()} `, from: "+1 555 0100", status: "ringing", ...patch });

test.each([
  ["a ringing call for the member (key trimmed, any case)", { phoneSystem: { provider: "ringcentral" }, calls: [call()] }, KEY, true],
  ["a call for another member", { phoneSystem: true, calls: [call({ userPubkey: "cd".repeat(32) })] }, KEY, false],
  ["a call no longer ringing", { phoneSystem: true, calls: [call({ status: "answered" })] }, KEY, false],
  ["only the first call counts", { phoneSystem: true, calls: [call({ status: "ended" }), call()] }, KEY, false],
  ["an answer without a phone system", { phoneSystem: null, calls: [call()] }, KEY, false],
  ["no member key", { phoneSystem: true, calls: [call({ userPubkey: "" })] }, "  ", false],
  ["no calls", { phoneSystem: true, calls: [] }, KEY, false],
])("%s", (_what, answer, member, shown) => {
  expect(isRingingForMember(incomingCallEvent(answer), member)).toBe(shown);
});
