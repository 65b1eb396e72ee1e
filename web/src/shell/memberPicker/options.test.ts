import { describe, expect, test } from "vitest";
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "../../chat/agentIdentity";
import type { MemberProfile, RosterMember } from "../../chat/memberLabels";
import {
  excludeByPubkeys,
  filterMemberOptions,
  filterPeopleOptions,
  filterPickerOptions,
  hasPresentableName,
  memberPickerOptions,
  pubkeysForOptionIds,
  rosterPeopleOptions,
  tenantMemberEntryId,
  toPickerOptions,
  type PickerOption,
} from "./options";

const OWN = "a".repeat(64);
const ANN = "b".repeat(64);
const BEN = "c".repeat(64);
const CAL = "d".repeat(64);
const HEXNAME = "e".repeat(64);
const SALES_KEY = "f".repeat(64);

const roster: RosterMember[] = [
  { pubkey: OWN.toUpperCase(), displayName: "Me Myself" },
  { pubkey: TENANT_AGENT_PUBKEY, displayName: "Ostra" },
  { pubkey: LOCAL_AGENT_PUBKEY, displayName: "Ostra local" },
  { pubkey: HEXNAME, displayName: HEXNAME },
  { pubkey: ANN.toUpperCase(), displayName: "Ann", appRole: "admin" },
  { pubkey: ANN, displayName: "Ann again", appRole: "sales" },
  { pubkey: ` ${BEN} `, displayName: "  ", email: "ben@example.com" },
  { pubkey: CAL, displayName: "cal", email: "cal@example.com" },
];

const bots = [
  { id: "sales", label: "Sales Helper", subtitle: "presenter" },
  { id: "no-key", label: "Keyless" },
  { id: "zezi-voz", label: "Ostra" },
];
const agentPubkeys = new Map([["sales", ` ${SALES_KEY.toUpperCase()} `]]);

describe("roster people", () => {
  test("one option per remaining key, never oneself, the built-in agent, a bare key or a repeated key", () => {
    const options = rosterPeopleOptions(roster, OWN);
    expect(options).toEqual([
      { id: tenantMemberEntryId(ANN), pubkey: ANN, label: "Ann", subtitle: "admin" },
      { id: tenantMemberEntryId(BEN), pubkey: BEN, label: "ben@example.com", subtitle: "ben@example.com" },
      { id: tenantMemberEntryId(CAL), pubkey: CAL, label: "cal", subtitle: "cal@example.com" },
    ]);
    expect(options[0]?.id).toBe(`tenant-member-${ANN}`);
  });

  test("a plus-address row of another key's mailbox is left out; profiles name members", () => {
    const profiles = new Map<string, MemberProfile>([[CAL, { displayName: "Cal Profile" }]]);
    const rows: RosterMember[] = [
      { pubkey: ANN, email: "ann@example.com" },
      { pubkey: BEN, email: "ann+test@example.com" },
      { pubkey: CAL, email: "cal@x.org" },
    ];
    expect(rosterPeopleOptions(rows, null, profiles).map((o) => [o.pubkey, o.label])).toEqual([
      [ANN, "ann@example.com"],
      [CAL, "cal@x.org"],
    ]);
  });

  test.each([
    ["a name", { displayName: "Ann" }, true],
    ["a 64-hex name and no e-mail", { displayName: ANN.toUpperCase() }, false],
    ["a 64-hex name and an e-mail", { displayName: ANN, email: "a@b.c" }, true],
    ["a blank name and a blank e-mail", { displayName: " ", email: " " }, false],
    ["nothing", {}, false],
  ])("hasPresentableName: %s", (_case, member, expected) => {
    expect(hasPresentableName(member)).toBe(expected);
  });
});

describe("picker options", () => {
  const inputs = { botEntries: bots, rosterMembers: roster, selfPubkey: OWN, agentPubkeys };

  test("bots with a key and, while connected, people, sorted by label in locale order", () => {
    const options = memberPickerOptions({ ...inputs, connected: true });
    expect(options.map((o) => [o.kind, o.label, o.pubkey])).toEqual([
      ["person", "Ann", ANN],
      ["person", "ben@example.com", BEN],
      ["person", "cal", CAL],
      ["bot", "Ostra", LOCAL_AGENT_PUBKEY],
      ["bot", "Sales Helper", SALES_KEY],
    ]);
  });

  test("offline only bots are offered; a bot without an agent key never is", () => {
    const options = memberPickerOptions(inputs);
    expect(options.map((o) => o.id)).toEqual(["zezi-voz", "sales"]);
    expect(memberPickerOptions({ ...inputs, agentPubkeys: new Map(), connected: false }).map((o) => o.id)).toEqual(["zezi-voz"]);
  });

  test("toPickerOptions keeps id, label and subtitle, sorted by label", () => {
    expect(toPickerOptions([{ id: "2", label: "b" }, { id: "1", label: "A", subtitle: "s" }])).toEqual([
      { id: "1", label: "A", subtitle: "s" },
      { id: "2", label: "b" },
    ]);
  });

  test("the chosen options give their keys in lower case, each once, in the order chosen", () => {
    const chosen = [tenantMemberEntryId(ANN.toUpperCase()), "zezi-voz", "sales", tenantMemberEntryId(ANN), "no-key", "tenant-member-"];
    expect(pubkeysForOptionIds(chosen, agentPubkeys)).toEqual([ANN, LOCAL_AGENT_PUBKEY, SALES_KEY]);
  });

  test("excluding keys ignores case and blanks; no list or only blanks keeps every option", () => {
    const options = memberPickerOptions({ ...inputs, connected: true });
    expect(excludeByPubkeys(options, [ANN.toUpperCase(), ` ${SALES_KEY} `]).map((o) => o.label)).toEqual(["ben@example.com", "cal", "Ostra"]);
    expect(excludeByPubkeys(options, null)).toEqual(options);
    expect(excludeByPubkeys(options, [" ", ""])).toEqual(options);
  });
});

describe("the text filter", () => {
  const options: PickerOption[] = [
    { id: "1", pubkey: ANN, label: "Ann Lee", subtitle: "Admin", kind: "person" },
    { id: "2", pubkey: BEN, label: "Sales Helper", kind: "bot" },
  ];

  test.each([
    ["", true, ["1", "2"]],
    ["   ", false, []],
    [" ADMIN ", true, ["1"]],
    ["help", true, ["2"]],
    ["e", false, ["1", "2"]],
    ["zzz", true, []],
  ])("%j (show all when empty: %s)", (text, showAll, ids) => {
    for (const filter of [filterPickerOptions, filterPeopleOptions, filterMemberOptions]) {
      expect(filter(options, text, showAll).map((o) => o.id)).toEqual(ids);
    }
  });
});
