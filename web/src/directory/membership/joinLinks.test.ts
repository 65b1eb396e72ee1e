import { beforeEach, describe, expect, test, vi } from "vitest";
import { DEFAULT_TENANT_HOST as T } from "../../platform/buildConfig";
import { DirectoryError } from "../client";

type JoinLinks = typeof import("./joinLinks");
type Registry = typeof import("../../platform/communities");
let j: JoinLinks;
let reg: Registry;
beforeEach(async () => {
  // The registry caches itself in its module.
  vi.resetModules();
  j = await import("./joinLinks");
  reg = await import("../../platform/communities");
});

const loc = (search: string, hash: string) => ({ search, hash });

describe("join links in the address", () => {
  test.each([
    [loc("", ""), { code: null, host: null }],
    [loc("?code=abc", ""), { code: "abc", host: null }],
    [loc("?code=abc&host=B." + T, ""), { code: "abc", host: `b.${T}` }],
    // The hash's query wins, key by key.
    [loc("?code=Q1&host=a." + T, "#/join?code=H1"), { code: "H1", host: `a.${T}` }],
    [loc("?code=Q1", "#/join?host=https://b." + T + "/x"), { code: "Q1", host: `b.${T}` }],
    [loc("?code=%20%20", "#/"), { code: null, host: null }],
    [loc("?code=Q1", "#/join?code="), { code: "Q1", host: null }],
  ])("readJoinLinkFromLocation(%j) = %j", (location, link) => {
    expect(j.readJoinLinkFromLocation(location)).toEqual(link);
  });

  test("a community host in the link registers that community and makes it active; another host changes nothing", () => {
    j.readJoinLinkFromLocation(loc(`?host=team-b.${T}`, ""));
    expect(reg.activeCommunity().host).toBe(`team-b.${T}`);
    const before = reg.getHostRegistry();
    j.readJoinLinkFromLocation(loc("?host=evil.example.net", ""));
    expect(reg.getHostRegistry()).toEqual(before);
  });
});

describe("pasted invite text", () => {
  test.each([
    ["", { code: null, host: null }],
    ["  abc123  ", { code: "abc123", host: null }],
    [`https://team-b.${T}/join?code=abc`, { code: "abc", host: `team-b.${T}` }],
    [`https://elsewhere.example.net/join?code=abc`, { code: "abc", host: null }],
    [`https://${T}/join?code=abc&host=team-c.${T}`, { code: "abc", host: `team-c.${T}` }],
    [`/join?code=abc`, { code: "abc", host: null }],
    [`HOST=team-b.${T}&Code=x`, { code: null, host: null }],
    [`?host=team-b.${T}&code=x`, { code: "x", host: `team-b.${T}` }],
    [`/JOIN#?code=zz`, { code: "zz", host: null }],
    ["http://[bad/join?code=1", { code: "http://[bad/join?code=1", host: null }],
  ])("parseInviteInput(%j) = %j", (text, link) => {
    expect(j.parseInviteInput(text)).toEqual(link);
  });

  test.each([
    ["abc-123", false],
    ["foo://x", true],
    ["x?code=1", true],
    ["x&HOST=y", true],
    ["/join", true],
    ["/Join?", true],
    ["/joined", false],
    ["joinery", false],
  ])("looksLikeJoinLink(%j) = %j", (text, link) => {
    expect(j.looksLikeJoinLink(text)).toBe(link);
  });

  test.each([
    ["abc123", { code: "ABC123", host: null }],
    [`https://team-b.${T}/join?code=abc`, { code: "ABC", host: `team-b.${T}` }],
    [`https://team-b.${T}/join`, { code: `HTTPS://TEAM-B.${T.toUpperCase()}/JOIN`, host: `team-b.${T}` }],
  ])("normalizeInviteInput(%j) = %j", (text, result) => {
    expect(j.normalizeInviteInput(text)).toEqual(result);
  });

  test("initial fields: given host, then a pasted link's host, then the active community unless it is the default", () => {
    expect(j.initialJoinFields("abc", `HTTPS://Team-B.${T}/`)).toEqual({ code: "ABC", host: `team-b.${T}` });
    expect(j.initialJoinFields(`https://team-c.${T}/join?code=x`, "")).toEqual({ code: "X", host: `team-c.${T}` });
    expect(reg.activeCommunity().host).toBe(T);
    expect(j.initialJoinFields("abc", null)).toEqual({ code: "ABC", host: "" });
    reg.communityFromHost(`team-d.${T}`);
    expect(j.initialJoinFields("abc", null)).toEqual({ code: "ABC", host: `team-d.${T}` });
  });
});

describe("redeeming", () => {
  test("the directory of a community host; any other host is refused with the example", () => {
    expect(j.directoryContextForHost(` https://Team-B.${T}/join `, "k")).toEqual({
      directoryHttpUrl: `https://team-b.${T}/directory`,
      communityHost: `team-b.${T}`,
      pubkey: "k",
    });
    expect(() => j.directoryContextForHost("evil.example.net", "k")).toThrow(
      `Not a community Host: evil.example.net. Use something like your-community.${T}`,
    );
    expect(() => j.directoryContextForHost(`a.b.${T}`, "k")).toThrow(`Not a community Host: a.b.${T}.`);
    expect(() => j.directoryContextForHost("https://", "k")).toThrow("Not a community Host: https://.");
  });

  test.each([
    [new DirectoryError("Invite not found", { status: 404, code: "invite_not_found" }), "not-found"],
    [new Error("invite_not_found"), "not-found"],
    [new DirectoryError("Invite expired", { status: 410, code: "invite_expired" }), "Invite expired"],
    [new Error(""), "Redeem failed"],
    [undefined, "Redeem failed"],
  ])("redeemErrorMessage(%s)", (error, text) => {
    const expected =
      text === "not-found"
        ? `Invite not found on team-b.${T}. Morvale codes live on morvale.${T} — enter that Host in Community URL (or open a join link with host=) before redeeming.`
        : text;
    expect(j.redeemErrorMessage(error, `team-b.${T}`)).toBe(expected);
  });
});
