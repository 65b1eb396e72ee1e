// @vitest-environment node
// Every drawn message row names its author: 10,000 authors of a long history, with roster names,
// relay profiles and bare keys mixed as a busy community has them. Run with `npm run bench`; not
// part of the tests.
import { bench, describe } from "vitest";
import { TENANT_AGENT_PUBKEY } from "./agentIdentity";
import { resolveMemberLabel, type MemberProfile, type RosterMember } from "./memberLabels";

const hex = (n: number) => n.toString(16).padStart(64, "0");
const OWN = hex(1);

const roster = new Map<string, RosterMember>();
const profiles = new Map<string, MemberProfile>();
const authors: string[] = [];
for (let i = 0; i < 10_000; i++) {
  const key = i % 97 === 0 ? TENANT_AGENT_PUBKEY : hex(i % 600);
  authors.push(key);
  const n = i % 600;
  if (n % 3 === 0) roster.set(key, { pubkey: key, displayName: `Member ${n}`, email: `m${n}@example.com`, appRole: "support" });
  else if (n % 3 === 1) roster.set(key, { pubkey: key, displayName: key, email: `${key}@example.com` });
  if (n % 2 === 0) profiles.set(key, { displayName: n % 4 === 0 ? `dm-${key.slice(0, 8)}` : `Relay ${n}`, nip05: `p${n}@example.com` });
}

describe("member labels", () => {
  bench("labels of 10,000 message authors", () => {
    for (const key of authors) resolveMemberLabel(key, OWN, roster.get(key), profiles.get(key));
  });
});
