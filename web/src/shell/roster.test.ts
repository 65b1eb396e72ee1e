import { afterEach, describe, expect, test, vi } from "vitest";
import { storeRosterRows } from "../chat/community/rosterCache";
import type { RosterMember } from "../chat/memberLabels";
import {
  copyToClipboard,
  dedupeRosterByEmail,
  isPlusAliasOf,
  isSameMailbox,
  memberLabel,
  memberRowLabel,
  parseEmailAddress,
  plusAliasesOf,
  rosterRowsFor,
  shouldLoadRoster,
} from "./roster";

const KEY_A = "a".repeat(64);

describe("e-mail addresses", () => {
  test.each([
    [" Ana+Work@Example.COM ", { local: "ana+work", domain: "example.com", plus: true, baseLocal: "ana" }],
    ["ana@example.com", { local: "ana", domain: "example.com", plus: false, baseLocal: "ana" }],
    // Split at the last "@": a quoted local part with an "@" keeps it.
    ["a@b@example.com", { local: "a@b", domain: "example.com", plus: false, baseLocal: "a@b" }],
    ["@example.com", null],
    ["ana@", null],
    ["+work@example.com", null],
    ["no-at-sign", null],
    ["", null],
  ])("%j parses to %j", (text, expected) => {
    expect(parseEmailAddress(text)).toEqual(expected);
  });

  test.each([
    ["ana+x@ex.com", "ana@ex.com", true, true],
    ["ANA+x@EX.com", " ana@ex.com ", true, true],
    ["ana@ex.com", "ana+x@ex.com", false, true],
    ["ana+x@ex.com", "ana+y@ex.com", false, false],
    ["ana+x@ex.com", "ana@other.com", false, false],
    ["ana@ex.com", "Ana@Ex.com", false, true],
    ["anna@ex.com", "ana@ex.com", false, false],
    ["ana+x@ex.com", "ana+x@ex.com", false, true],
    ["not an address", "ana@ex.com", false, false],
  ])("%s against %s: plus-alias %s, same mailbox %s", (a, b, alias, same) => {
    expect(isPlusAliasOf(a, b)).toBe(alias);
    expect(isSameMailbox(a, b)).toBe(same);
    expect(isSameMailbox(b, a)).toBe(same);
  });
});

describe("the roster's mailboxes", () => {
  const rows: RosterMember[] = [
    { pubkey: "K1", email: "ana@ex.com" },
    { pubkey: "k2", email: "ana+old@ex.com" },
    { pubkey: "k3", email: "bo+x@ex.com" },
    { pubkey: "k1", email: "ana+self@ex.com" },
    { pubkey: "k4", email: "" },
    { pubkey: "k5", email: "cy@ex.com" },
  ];

  test("a plus-address goes only when another key holds the plain address", () => {
    // k2 is dropped (K1 holds the plain one); k3 has no plain holder; the plus row of K1's own key stays.
    expect(dedupeRosterByEmail(rows).map((row) => row.pubkey)).toEqual(["K1", "k3", "k1", "k4", "k5"]);
    // Two keys on the plain address: a plus row under either key has another holder.
    const shared = [{ pubkey: "p", email: "x@ex.com" }, { pubkey: "q", email: "x@ex.com" }, { pubkey: "p", email: "x+1@ex.com" }];
    expect(dedupeRosterByEmail(shared)).toEqual(shared.slice(0, 2));
  });

  test("the plus-aliases of a member's plain address, under other keys", () => {
    expect(plusAliasesOf(rows, "k1").map((row) => row.pubkey)).toEqual(["k2"]);
    expect(plusAliasesOf(rows, "k3")).toEqual([]); // its own address has a plus
    expect(plusAliasesOf(rows, "k4")).toEqual([]); // no address
    expect(plusAliasesOf(rows, "missing")).toEqual([]);
    expect(plusAliasesOf(rows, null)).toEqual([]);
  });
});

describe("member labels", () => {
  test.each([
    [{ displayName: " Nadia ", email: "nadia@ex.com" }, "Nadia"],
    [{ displayName: KEY_A, email: " nadia@ex.com " }, "nadia@ex.com"],
    [{ displayName: "", email: `${KEY_A}@ex.com` }, "Member"],
    [{ displayName: "  ", email: "@ex.com" }, "Member"],
    [{}, "Member"],
  ])("%j is %s", (member, label) => {
    expect(memberLabel(member)).toBe(label);
  });

  test("a shared display name gets the address, when it has a usable one", () => {
    const rows: RosterMember[] = [
      { pubkey: "1", displayName: "Sam", email: "sam@a.com" },
      { pubkey: "2", displayName: " Sam ", email: "sam@b.com" },
      { pubkey: "3", displayName: "Sam", email: "" },
      { pubkey: "4", displayName: "Lee", email: "lee@a.com" },
      // Rows without a readable name are labelled by their address, once.
      { pubkey: "5", displayName: "", email: "cy@a.com" },
      { pubkey: "6", displayName: "  ", email: "dee@a.com" },
      { pubkey: "7", email: "eve@a.com" },
      { pubkey: "8", displayName: KEY_A, email: "fay@a.com" },
      { pubkey: "9", displayName: KEY_A, email: "gus@a.com" },
    ];
    expect(rows.map((row) => memberRowLabel(row, rows))).toEqual([
      "Sam · sam@a.com",
      "Sam · sam@b.com",
      "Sam",
      "Lee",
      "cy@a.com",
      "dee@a.com",
      "eve@a.com",
      "fay@a.com",
      "gus@a.com",
    ]);
  });
});

describe("the roster query", () => {
  test.each([
    [KEY_A, true, "https://relay.example.com", true],
    ["", true, "https://relay.example.com", false],
    [null, true, "https://relay.example.com", false],
    [KEY_A, false, "https://relay.example.com", false],
    [KEY_A, true, "ws://127.0.0.1:7777", false],
  ])("key %s, settled %s, tenant %s: loads %s", (pubkey, settled, tenant, loads) => {
    expect(shouldLoadRoster(pubkey, settled, tenant)).toBe(loads);
  });

  test("live rows, else the session's cached rows, else the host's, else nothing", () => {
    const tenant = "https://rows.example.org";
    expect(rosterRowsFor(undefined, "k1::rows.example.org", tenant)).toBeUndefined();
    storeRosterRows("k2::rows.example.org", [{ pubkey: "from-other-session" }]);
    expect(rosterRowsFor(undefined, "k1::rows.example.org", tenant)).toEqual([{ pubkey: "from-other-session" }]);
    storeRosterRows("k1::rows.example.org", [{ pubkey: "from-session" }]);
    expect(rosterRowsFor(undefined, "k1::rows.example.org", tenant)).toEqual([{ pubkey: "from-session" }]);
    expect(rosterRowsFor([{ pubkey: "live" }], "k1::rows.example.org", tenant)).toEqual([{ pubkey: "live" }]);
    // A live empty roster is the truth, not a reason to show old teammates.
    expect(rosterRowsFor([], "k1::rows.example.org", tenant)).toEqual([]);
  });
});

describe("copying", () => {
  afterEach(() => vi.unstubAllGlobals());

  test("writes the text, and rejects clearly without a clipboard", async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal("navigator", { clipboard: { writeText } });
    await copyToClipboard("ABC-123");
    expect(writeText).toHaveBeenCalledWith("ABC-123");
    vi.stubGlobal("navigator", {});
    await expect(copyToClipboard("x")).rejects.toThrow("Clipboard is not available");
  });
});
