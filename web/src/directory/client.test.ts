// The directory client without a directory: its texts, the checks made before any request, the
// time limit, and signing failures. The calls against a real directory (the test tenant) are in
// e2e/directory-client.e2e.ts.
import { afterEach, describe, expect, test, vi } from "vitest";
import { installFakeBridge } from "../../test/fake-bridge";
import {
  DIRECTORY_TIMEOUT_MS,
  DirectoryError,
  directoryContextFor,
  directoryErrorCode,
  directoryErrorMessage,
  fetchRoster,
  formatRunTime,
  inviteJoinUrl,
  isNetworkError,
  membershipErrorMessage,
  postUnreadBadge,
  routineRunSummary,
  routineScheduleSummary,
  truncateText,
  type DirectoryContext,
  type Routine,
  type RoutineAction,
} from "./client";

const KEY = "a".repeat(64);
const ctx: DirectoryContext = { directoryHttpUrl: "http://127.0.0.1:9/directory", communityHost: "127.0.0.1:9", pubkey: KEY };
const spaces = (text: string) => text.replace(/\s/g, " ");

/** A fetch that never answers but rejects when its signal fires, as the browser's does. */
function hangingFetch() {
  const fetch = vi.fn(
    (_url: string, init?: RequestInit) =>
      new Promise<Response>((_, reject) => {
        init?.signal?.addEventListener("abort", () => reject(init.signal?.reason));
      }),
  );
  vi.stubGlobal("fetch", fetch);
  return fetch;
}

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllEnvs();
});

describe("texts of failures", () => {
  const err = (message: string, fields: Record<string, unknown> = {}) => Object.assign(new Error(message), fields);

  test.each([
    [new TypeError("anything"), true],
    [err("Failed to fetch"), true],
    [err("NetworkError when attempting to fetch resource."), true],
    [err("Network request failed"), true],
    [err("Load failed"), true],
    [err("Directory request failed (502)"), false],
    ["Failed to fetch", false],
    [null, false],
  ])("isNetworkError(%s) is %s", (error, expected) => {
    expect(isNetworkError(error)).toBe(expected);
  });

  test.each([
    [err("whatever", { code: "not_a_member" }), "not_a_member"],
    [err("invite_not_found"), "invite_not_found"],
    [err("a2_b"), "a2_b"],
    [err("Invite not found"), undefined],
    [err("2fa_required"), undefined],
    [err("Not found", { code: 404 }), undefined],
  ])("directoryErrorCode(%s) is %s", (error, expected) => {
    expect(directoryErrorCode(error)).toBe(expected);
  });

  test.each<[unknown, RoutineAction | undefined, string]>([
    [new TypeError("Failed to fetch"), "save", "Could not reach the community Host. Check your connection and retry."],
    [err("x", { code: "not_a_member" }), undefined, "You are not an active member of this community."],
    [err("x", { code: "admin_required" }), "save", "Only community admins can add or edit Host routines."],
    [err("x", { code: "forbidden" }), "save", "Your role cannot manage Host routines."],
    [err("x", { code: "unauthorized" }), "list", "Sign in on this device before viewing routines."],
    [err("x", { code: "invalid_cron" }), "save", "Enter a valid five-field cron expression."],
    [err("x", { code: "not_found" }), "delete", "Routine was not found — it may have been removed already."],
    [err("x", { code: "not_found" }), "run", "Routine was not found on the Host."],
    [err("Name is required", { code: "bad_request" }), "save", "Name is required"],
    [err("", { code: "bad_request" }), "save", "Invalid routine request."],
    [err("Quota exceeded", { code: "quota" }), "run", "Quota exceeded"],
    [err(""), "list", "Could not load Host routines from the Host."],
    [err(""), undefined, "Could not load Host routines from the Host."],
    [err(""), "save", "Could not save routine on the Host."],
    [err(""), "delete", "Could not remove routine from the Host."],
    [err(""), "run", "Could not run routine on the Host."],
  ])("directoryErrorMessage(%s, %s)", (error, action, text) => {
    expect(directoryErrorMessage(error, action)).toBe(text);
  });

  test.each<[unknown, string]>([
    [new TypeError("Load failed"), "Could not reach the community Host. Check your connection and retry."],
    [err("admin_required"), "Only admins can invite users"],
    [err("x", { code: "forbidden" }), "Only admins can invite users"],
    [err("unauthorized"), "Sign in on this device before inviting users."],
    [err("not_a_member"), "You are not an active member of this community."],
    [err("email_already_member"), "This email is already an active teammate."],
    [err("invite_already_pending"), "A pending invite already exists for this email."],
    [err("invalid_email"), "Enter a valid email address."],
    [err("invalid_role"), "Choose a valid role for the invite."],
    [err("Mail server said no", { code: "invite_email_failed" }), "Mail server said no"],
    [err("sendgrid_unconfigured"), "Could not send the invite email."],
    [err("Seats are full", { code: "seat_limit" }), "Seats are full"],
    [err("seat_limit"), "Failed to send invite"],
    [err(""), "Failed to send invite"],
  ])("membershipErrorMessage(%s)", (error, text) => {
    expect(membershipErrorMessage(error)).toBe(text);
  });
});

describe("texts of routine rows", () => {
  test.each([
    ["short", 10, "short"],
    ["exactly10!", 10, "exactly10!"],
    ["a sentence that goes on", 11, "a sentence…"],
    ["ab   cdefgh", 6, "ab…"],
    ["😀😀😀😀", 3, "😀😀…"],
  ])("truncateText(%j, %d)", (text, n, expected) => {
    expect(truncateText(text, n)).toBe(expected);
  });

  const base: Routine = { id: "r", name: "Digest", cronExpr: "0 9 * * 1", prompt: "", timezone: "Europe/Berlin", enabled: true };
  const at = "2025-03-05T14:07:00Z";

  test.each<[Partial<Routine>, string, string[]]>([
    [{}, "Cron 0 9 * * 1 · Europe/Berlin", []],
    [{ cronExpr: "0 0 31 2 *", enabled: false }, "Manual · Run now · Paused", []],
    [{ lastRunAt: at, lastStatus: "success" }, "Cron 0 9 * * 1 · Europe/Berlin · Last run OK · Mar 5, 11:07 PM", ["Triggered (ok) · Mar 5, 11:07 PM"]],
    [{ lastRunAt: at, lastStatus: "running" }, "Cron 0 9 * * 1 · Europe/Berlin · Running · Mar 5, 11:07 PM", ["Triggered (running) · Mar 5, 11:07 PM"]],
    [{ lastRunAt: at, lastStatus: null }, "Cron 0 9 * * 1 · Europe/Berlin · Last run · Mar 5, 11:07 PM", ["Triggered · Mar 5, 11:07 PM"]],
    [
      { lastRunAt: at, lastStatus: "error", lastError: `${"x".repeat(85)}`, enabled: false },
      `Cron 0 9 * * 1 · Europe/Berlin · Last run failed · Mar 5, 11:07 PM · ${"x".repeat(79)}… · Paused`,
      ["Triggered (failed) · Mar 5, 11:07 PM"],
    ],
    [{ lastStatus: "error", lastError: "boom" }, "Cron 0 9 * * 1 · Europe/Berlin · boom", []],
  ])("routine %j", (fields, schedule, runs) => {
    vi.stubEnv("TZ", "Asia/Tokyo");
    const routine = { ...base, ...fields };
    expect(spaces(routineScheduleSummary(routine))).toBe(schedule);
    expect(routineRunSummary(routine).map((r) => [r.at, spaces(r.label)])).toEqual(runs.map((label) => [at, label]));
  });

  test("a text that is no date is shown as it is", () => {
    expect(formatRunTime("yesterday")).toBe("yesterday");
  });
});

describe("before any request", () => {
  test.each<[string, DirectoryContext, number, string]>([
    ["a count of -1", ctx, -1, "count must be a non-negative integer"],
    ["a count of 2.5", ctx, 2.5, "count must be a non-negative integer"],
    ["a count that is no number", ctx, Number.NaN, "count must be a non-negative integer"],
    ["a blank host", { ...ctx, communityHost: "  " }, 1, "X-Community-Host required"],
    ["no key", { ...ctx, pubkey: undefined }, 1, "X-Community-Host required"],
    ["a blank key", { ...ctx, pubkey: " " }, 1, "X-Community-Host required"],
  ])("postUnreadBadge with %s fails", async (_, context, count, message) => {
    const fetch = hangingFetch();
    await expect(postUnreadBadge(context, count)).rejects.toThrow(message);
    expect(fetch).not.toHaveBeenCalled();
  });

  test("inviteJoinUrl trims and lower-cases the host in the authority and in `host`, form-encoding the query", () => {
    expect(inviteJoinUrl("  Acme.Tavrin.Test:8443 ", "AB 12&x")).toBe("https://acme.tavrin.test:8443/join?code=AB+12%26x&host=acme.tavrin.test%3A8443");
  });

  test("directoryContextFor: the community's directory and relay host; no key for null", () => {
    expect(directoryContextFor(null, " wss://acme.tavrin.test ")).toEqual({
      directoryHttpUrl: "https://acme.tavrin.test/directory",
      communityHost: "acme.tavrin.test",
    });
    expect(directoryContextFor(KEY, "ws://127.0.0.1:3000").pubkey).toBe(KEY);
  });
});

describe("the time limit", () => {
  async function expectTimeout(call: Promise<unknown>, limitMs: number) {
    const outcome = call.then(
      () => "resolved",
      (error: unknown) => error,
    );
    await vi.advanceTimersByTimeAsync(limitMs - 1);
    let settled = false;
    void outcome.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    const error = (await outcome) as DirectoryError;
    expect(error).toBeInstanceOf(DirectoryError);
    expect([error.message, error.status, error.code]).toEqual(["Directory request timed out", undefined, undefined]);
  }

  test("15,000 ms in the browser, and what the context or the call asks for", async () => {
    vi.useFakeTimers();
    hangingFetch();
    await expectTimeout(fetchRoster(ctx), DIRECTORY_TIMEOUT_MS);
    await expectTimeout(fetchRoster({ ...ctx, timeoutMs: 40_000 }), 40_000);
  });

  test("on the desktop transport, while the native request or the signing hangs", async () => {
    vi.useFakeTimers();
    const bridge = installFakeBridge();
    bridge.handle("identity_sign_event", () => new Promise(() => {}));
    await expectTimeout(fetchRoster(ctx), DIRECTORY_TIMEOUT_MS);
    expect(bridge.callsOf("host_http_request")).toEqual([]);

    bridge.handle("identity_sign_event", (args) => ({ ...(args.request as object), id: "1", pubkey: KEY, created_at: 1, sig: "2" }));
    bridge.handle("host_http_request", () => new Promise(() => {}));
    await expectTimeout(fetchRoster(ctx), DIRECTORY_TIMEOUT_MS);
    expect(bridge.callsOf("host_http_request")).toHaveLength(1);
  });
});

test("a signing failure fails the call with its text and sends nothing", async () => {
  const bridge = installFakeBridge({ identity_sign_event: { err: "identity file is locked" } });
  await expect(fetchRoster(ctx)).rejects.toThrow("identity file is locked");
  expect(bridge.callsOf("host_http_request")).toEqual([]);
});
