import { afterEach, describe, expect, test, vi } from "vitest";
import {
  AccountDeskLimitError,
  accountCapOf,
  type AccountCap,
  POOL_NOT_CONFIGURED_MESSAGE,
  POOL_SESSION_TIMEOUT_MS,
  botInstanceKey,
  checkPoolSession,
  hasSessionToken,
  poolSessionErrorMessage,
  poolSessionQueryKey,
  poolSessionRetry,
  poolSessionRetryDelay,
  requestPoolSession,
} from "./poolSession";

const KEY = "b".repeat(64);
const HARNESS = "https://desk.tavrin.test/s/abc/harness?session_token=t1";
const DESKTOP = "https://desk.tavrin.test/s/abc/desktop/vnc.html?session_token=t1";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("hasSessionToken", () => {
  test.each([
    ["a desk URL with its token", HARNESS, true],
    ["a path without /s/", "https://tenant.test/computer", true],
    ["a /s/ path without a token", "https://desk.test/s/abc/desktop/vnc.html", false],
    ["a blank token", "https://desk.test/s/abc/harness?session_token=%20%20", false],
    ["another parameter only", "https://desk.test/s/abc/harness?token=t1", false],
    ["a relative URL", "/s/abc/harness?session_token=t1", false],
    ["no URL", "not a url", false],
    ["not text", 42, false],
  ])("%s: %s", (_, url, expected) => {
    expect(hasSessionToken(url)).toBe(expected);
  });
});

describe("the answer checks, in order", () => {
  test.each([
    [{}, "Pool session missing harnessUrl"],
    [{ harnessUrl: "  ", desktopUrl: "" }, "Pool session missing harnessUrl"],
    [{ harnessUrl: HARNESS }, "Pool session missing desktopUrl"],
    [{ harnessUrl: "https://desk.test/s/abc/harness", desktopUrl: "https://desk.test/s/abc/desktop" }, "Pool session harness URL missing session_token"],
    [{ harnessUrl: HARNESS, desktopUrl: "https://desk.test/s/abc/desktop/vnc.html" }, "Pool session desktop URL missing session_token"],
    ["not an object", "Pool session missing harnessUrl"],
    [null, "Pool session missing harnessUrl"],
    [[HARNESS, DESKTOP], "Pool session missing harnessUrl"],
    [{ harnessUrl: 7, desktopUrl: DESKTOP }, "Pool session missing harnessUrl"],
    [{ harnessUrl: "https://desk.test/s/abc/harness", desktopUrl: { href: DESKTOP } }, "Pool session missing desktopUrl"],
  ])("%j fails with %s", (body, message) => {
    expect(() => checkPoolSession(body)).toThrow(message);
  });

  test("a good answer gives both URLs, trimmed", () => {
    expect(checkPoolSession({ harnessUrl: ` ${HARNESS} `, desktopUrl: DESKTOP, extra: 1 })).toEqual({ harnessUrl: HARNESS, desktopUrl: DESKTOP });
  });
});

describe("a refusal's accountCap", () => {
  test.each<[string, unknown, AccountCap | undefined]>([
    ["an object", { activeDesks: 3, softCap: 2, queuePosition: 4 }, { activeDesks: 3, softCap: 2, queuePosition: 4 }],
    ["counts of other kinds", { activeDesks: "3", softCap: null, queuePosition: "4" }, { activeDesks: 0, softCap: 0 }],
    ["a list", [3, 2, 4], undefined],
    ["a text", "3/2", undefined],
    ["null", null, undefined],
    ["missing", undefined, undefined],
  ])("%s", (_, accountCap, expected) => {
    expect(accountCapOf({ accountCap })).toStrictEqual(expected);
  });
});

describe("poolSessionErrorMessage, first rule that applies", () => {
  test.each([
    ["shared tenant desktop with a message", 404, { mode: "shared_tenant_desktop", message: "Ask an admin" }, "Ask an admin"],
    ["shared tenant desktop without one", 404, { mode: "shared_tenant_desktop" }, POOL_NOT_CONFIGURED_MESSAGE],
    ["the account queued with a position", 429, { accountCap: { activeDesks: 3, softCap: 2, queuePosition: 4 }, message: "m" }, "Desk limit reached (3/2) — queue position 4"],
    ["the account queued, its message", 429, { accountCap: { activeDesks: 3, softCap: 2 }, message: "Queued" }, "Queued"],
    ["the account queued, no message", 429, { accountCap: {} }, "Account desk limit reached — queued for managed pool"],
    ["429 without accountCap", 429, { error: "rate_limited" }, "rate_limited"],
    ["the pool unavailable", 503, { error: "pool_unavailable", message: "Pool is warming up" }, "Pool is warming up"],
    ["the pool unavailable without a message", 503, { error: "pool_unavailable" }, "pool_unavailable"],
    ["an unexpected directory error", 500, { message: "Unexpected directory error" }, "Directory service error — check Host status and retry."],
    ["another message", 401, { error: "unauthorized", message: "X-Platform-Pubkey is required" }, "X-Platform-Pubkey is required"],
    ["only an error", 403, { error: "not_a_member" }, "not_a_member"],
    ["nothing", 502, {}, "Computer session failed (502)"],
    ["404 of another mode", 404, { mode: "other" }, "Computer session failed (404)"],
  ])("%s", (_, status, body, expected) => {
    expect(poolSessionErrorMessage(status, body)).toBe(expected);
  });
});

describe("the retry schedule", () => {
  const queued = new AccountDeskLimitError({ activeDesks: 3, softCap: 2 });

  test("a queued account is asked again 8 times, at 5, 7, 9, 11, 13, 15, 15 and 15 s", () => {
    const plan = Array.from({ length: 9 }, (_, count) => [poolSessionRetry(count, queued), poolSessionRetryDelay(count, queued)]);
    expect(plan.filter(([retried]) => retried).map(([, delay]) => delay)).toEqual([5_000, 7_000, 9_000, 11_000, 13_000, 15_000, 15_000, 15_000]);
    expect(plan[8]![0]).toBe(false);
  });

  test.each([
    [POOL_NOT_CONFIGURED_MESSAGE, [false]],
    ["Computer session failed (401)", [false]],
    ["Computer session failed (404)", [false]],
    ["Computer session failed (500)", [true, true, false]],
    ["Directory request timed out", [true, true, false]],
  ])("%s: retried %j", (message, expected) => {
    const error = new Error(message);
    expect(expected.map((_, count) => poolSessionRetry(count, error))).toEqual(expected);
    expect(poolSessionRetryDelay(0, error)).toBe(1_000);
  });
});

test("botInstanceKey: the instance id, else the bot id, trimmed and lower case", () => {
  expect(botInstanceKey(" Scout-2 ", "scout")).toBe("scout-2");
  expect(botInstanceKey("  ", " Zezi-Voz ")).toBe("zezi-voz");
  expect(() => botInstanceKey(null, " ")).toThrow("botInstanceId or botId is required");
});

test("poolSessionQueryKey: one key per account, or per bot instance and shared flag", () => {
  expect(poolSessionQueryKey("https://t/directory", KEY, "t", { accountScoped: true, botId: "zezi-voz" })).toEqual([
    "computer-pool-session",
    "https://t/directory",
    KEY,
    "t",
    "account",
  ]);
  expect(poolSessionQueryKey("https://t/directory", KEY, "t", { botId: "Scout", shared: true })).toEqual(["computer-pool-session", "https://t/directory", KEY, "t", "scout", true]);
});

describe("requestPoolSession", () => {
  const request = { directoryHttpUrl: "https://tenant.test/directory/", memberPubkey: KEY, communityHost: "tenant.test", botId: "Zezi-Voz" };
  const answer = (status: number, body: unknown) => {
    const fetch = vi.fn(async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status }));
    vi.stubGlobal("fetch", fetch);
    return fetch;
  };

  test("POSTs the bot with its instance key and the community and member headers", async () => {
    const fetch = answer(200, { harnessUrl: HARNESS, desktopUrl: DESKTOP });
    await expect(requestPoolSession({ ...request, shared: true })).resolves.toEqual({ harnessUrl: HARNESS, desktopUrl: DESKTOP });
    const [url, init] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("https://tenant.test/directory/computer/session");
    expect(init.method).toBe("POST");
    expect(init.headers).toMatchObject({ "Content-Type": "application/json", "X-Community-Host": "tenant.test", "X-Platform-Pubkey": KEY });
    expect(JSON.parse(init.body as string)).toEqual({ botId: "Zezi-Voz", botInstanceId: "zezi-voz", shared: true });
  });

  test("a queued account fails with AccountDeskLimitError and its cap; other refusals with their text", async () => {
    answer(429, { accountCap: { activeDesks: 3, softCap: 2, queuePosition: 4 } });
    const queued = await requestPoolSession(request).catch((error: unknown) => error);
    expect(queued).toBeInstanceOf(AccountDeskLimitError);
    expect(queued).toMatchObject({ name: "ComputerPoolAccountQueuedError", message: "Desk limit reached (3/2) — queue position 4", accountCap: { activeDesks: 3, softCap: 2, queuePosition: 4 } });

    answer(404, { mode: "shared_tenant_desktop" });
    await expect(requestPoolSession(request)).rejects.toThrow(POOL_NOT_CONFIGURED_MESSAGE);
    answer(401, "<html>no</html>");
    await expect(requestPoolSession(request)).rejects.toThrow("Computer session failed (401)");
  });

  test("a good status with a bad answer fails with the check's text", async () => {
    answer(200, { harnessUrl: HARNESS, desktopUrl: "https://desk.test/s/abc/desktop/vnc.html" });
    await expect(requestPoolSession(request)).rejects.toThrow("Pool session desktop URL missing session_token");
  });

  test("gives up after 60 s", async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      "fetch",
      vi.fn((_: string, init?: RequestInit) => new Promise<Response>((_, reject) => init?.signal?.addEventListener("abort", () => reject(init.signal?.reason)))),
    );
    const outcome = requestPoolSession(request).catch((error: unknown) => (error as Error).message);
    await vi.advanceTimersByTimeAsync(POOL_SESSION_TIMEOUT_MS - 1);
    await vi.advanceTimersByTimeAsync(1);
    await expect(outcome).resolves.toBe("Directory request timed out");
  });

  test("without a bot nothing is sent", async () => {
    const fetch = answer(200, {});
    await expect(requestPoolSession({ ...request, botId: " " })).rejects.toThrow("botInstanceId or botId is required");
    expect(fetch).not.toHaveBeenCalled();
  });
});
