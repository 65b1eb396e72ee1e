import { describe, expect, test } from "vitest";
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "./agentIdentity";
import {
  emailLocalPart,
  followedProfilePubkeys,
  isDefaultMemberLabel,
  isHumanMember,
  isMachineIdentifier,
  parseProfileContent,
  preferReadableLabel,
  presentableEmail,
  resolveMemberLabel,
  trimmedText,
  type MemberProfile,
  type RosterMember,
} from "./memberLabels";

const KEY = "ab".repeat(32);
const ALICE = "a1".repeat(32);
const BOB = "b2".repeat(32);
const CAROL = "c3".repeat(32);
const OWN = "d4".repeat(32);

describe("machine identifiers", () => {
  test.each([
    [KEY, true],
    [` ${KEY.toUpperCase()} `, true],
    ["#deadbeef", true],
    ["deadbeef", true],
    ["deadbee", false],
    ["##deadbeef", false],
    ["123e4567-e89b-12d3-a456-426614174000", true],
    ["123E4567-E89B-12D3-A456-42661417400", false],
    [`npub1${"qpzry9x8gf2tvdw0s3jn54khce6mua7l".repeat(2)}`, true],
    ["npub1bio", false],
    ["abcdef…12", true],
    ["abcdef...", true],
    ["abcde…12", false],
    ["abcdef…123456789", false],
    ["dm-a1b2c3", true],
    ["dm-a1b2c", false],
    ["Nadia", false],
    ["Café", false],
    ["", false],
    ["   ", false],
    [42, false],
    [null, false],
  ])("isMachineIdentifier(%j) is %s", (value, machine) => {
    expect(isMachineIdentifier(value)).toBe(machine);
  });

  test("small text helpers", () => {
    expect([isDefaultMemberLabel(" Member "), isDefaultMemberLabel("member"), isDefaultMemberLabel(3)]).toEqual([true, false, false]);
    expect([trimmedText("  a "), trimmedText(5), trimmedText(undefined)]).toEqual(["a", "", ""]);
    expect([emailLocalPart(" nadia @x.io"), emailLocalPart("plain"), emailLocalPart(`${KEY}@x.io`), emailLocalPart("@x.io")]).toEqual([
      "nadia",
      "plain",
      undefined,
      undefined,
    ]);
    expect([presentableEmail(" nadia@x.io "), presentableEmail(`${KEY}@x.io`), presentableEmail(""), presentableEmail(7)]).toEqual([
      "nadia@x.io",
      undefined,
      undefined,
      undefined,
    ]);
  });

  test.each([
    ['{"display_name":" Nadia ","name":"nadia","nip05":"n@x.io"}', { displayName: "Nadia", name: "nadia", nip05: "n@x.io" }],
    ['{"name":"nadia","display_name":"  ","about":"hi"}', { name: "nadia" }],
    ['{"display_name":5,"about":"hi"}', undefined],
    ['["nadia"]', undefined],
    ["not json", undefined],
    ["", undefined],
  ])("parseProfileContent(%j)", (content, profile) => {
    expect(parseProfileContent(content)).toEqual(profile);
  });
});

describe("member labels", () => {
  const roster: RosterMember = { displayName: " Nadia R ", email: "nadia@x.io" };
  const profile: MemberProfile = { displayName: "Nadia (relay)", nip05: "nadia.r@x.io", name: "nadia" };

  // Each step of the chain wins in turn once the steps before it have nothing readable.
  test.each([
    ["roster display name", KEY, roster, profile, "Nadia R"],
    ["roster e-mail", KEY, { displayName: KEY, email: " nadia@x.io " }, profile, "nadia@x.io"],
    ["profile display name", KEY, { email: `${KEY}@x.io` }, profile, "Nadia (relay)"],
    ["NIP-05 local part", KEY, null, { displayName: "dm-abcdef", nip05: "nadia.r@x.io", name: "nadia" }, "nadia.r"],
    ["profile name", KEY, null, { nip05: "deadbeef@x.io", name: " nadia " }, "nadia"],
    ["the built-in agent", TENANT_AGENT_PUBKEY, null, { name: TENANT_AGENT_PUBKEY }, "Ostra"],
    ["nothing readable", KEY, { displayName: "123e4567-e89b-12d3-a456-426614174000" }, { name: "#deadbeef" }, "Member"],
    ["a 64-hex e-mail local part", KEY, { email: `${KEY}@x.io` }, undefined, "Member"],
  ])("%s", (_, key, member, prof, label) => {
    expect(resolveMemberLabel(key, OWN, member, prof)).toBe(label);
  });

  test.each([
    ["Nadia", "Bob", "Nadia"],
    [" Member ", "Bob", "Bob"],
    [KEY, " Bob ", "Bob"],
    ["Member", KEY, "Member"],
    [KEY, "Member", "Member"],
    [KEY, "dm-abcdef", "Member"],
    ["", "Bob", "Bob"],
  ])("preferReadableLabel(%j, %j) is %j", (first, second, label) => {
    expect(preferReadableLabel(first, second)).toBe(label);
  });

  test("isHumanMember", () => {
    const rosterByKey = new Map<string, RosterMember>([
      [ALICE, { email: "a@x.io" }],
      [BOB, { appRole: "support" }],
      [CAROL, { displayName: CAROL }],
      [TENANT_AGENT_PUBKEY, { displayName: "Ostra", appRole: "admin" }],
    ]);
    const profiles = new Map<string, MemberProfile>([
      [OWN, { nip05: "me@x.io" }],
      [KEY, { name: "deadbeef" }],
    ]);
    const human = (key: string) => isHumanMember(key, rosterByKey, profiles);
    expect([ALICE, BOB, CAROL, TENANT_AGENT_PUBKEY, OWN, KEY, ALICE.toUpperCase()].map(human)).toEqual([
      true,
      true,
      false,
      false,
      true,
      false,
      true,
    ]);
    expect(isHumanMember(ALICE)).toBe(false);
  });

  test("followedProfilePubkeys", () => {
    const channelMembers = new Map<string, Iterable<string>>([
      ["c1", [OWN.toUpperCase(), KEY, LOCAL_AGENT_PUBKEY]],
      ["c2", new Set([` ${KEY.toUpperCase()} `, CAROL])],
    ]);
    const roster: RosterMember[] = [
      { pubkey: ALICE.toUpperCase(), email: "a@x.io" },
      { pubkey: BOB, displayName: BOB },
      { pubkey: TENANT_AGENT_PUBKEY, appRole: "admin" },
    ];
    // BOB is no person (a bare key as name) and only in the community; CAROL is excluded.
    expect(followedProfilePubkeys(` ${OWN} `, [OWN, BOB, ALICE], channelMembers, roster, CAROL)).toEqual([OWN, ALICE, KEY]);
    expect(followedProfilePubkeys(null, [], new Map(), [])).toEqual([]);
  });
});
