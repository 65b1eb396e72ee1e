// @vitest-environment node
// The sidebar's entries are built again on every change of the relay model: a large community of
// 200 channels, 500 direct conversations and 2,000 directory members with relay profiles. Run with
// `npm run bench` (and `make bench`); not part of the tests.
import { bench, describe } from "vitest";
import type { PresenceStatus, RelayChannel } from "./events";
import type { MemberProfile, RosterMember } from "./memberLabels";
import { buildSidebarEntries } from "./sidebarEntries";

const hex = (n: number) => n.toString(16).padStart(64, "0");
const OWN = hex(1);
const memberKeys = Array.from({ length: 2_000 }, (_, i) => hex(0x1000 + i));

const directoryMembers: RosterMember[] = memberKeys.map((pubkey, i) => ({
  pubkey,
  displayName: i % 5 === 0 ? "" : `Member ${i}`,
  email: `member${i}@example.com`,
  appRole: ["admin", "builder", "sales", "support"][i % 4]!,
}));
const userProfiles = new Map<string, MemberProfile>(
  memberKeys.map((key, i) => [key, { displayName: `Relay ${i}`, name: `r${i}`, nip05: `r${i}@relay.example` }]),
);
const presenceByPubkey = new Map<string, PresenceStatus>(
  memberKeys.filter((_, i) => i % 3 === 0).map((key, i) => [key, i % 2 === 0 ? "online" : "away"]),
);

const channels: RelayChannel[] = [];
const channelMembers = new Map<string, ReadonlySet<string>>();
for (let i = 0; i < 200; i++) {
  // Every tenth name repeats an earlier one in another case, as seeded and relay copies do.
  const name = i % 10 === 9 ? `Channel-${i - 1}` : `channel-${i}`;
  channels.push({ id: `c${i}`, name, about: `About ${i}`, visibility: i % 7 === 0 ? "private" : "open", channelType: "group" });
  channelMembers.set(`c${i}`, new Set([OWN, ...memberKeys.slice(i * 10, i * 10 + 25)]));
}
for (let i = 0; i < 500; i++) {
  channels.push({ id: `d${i}`, name: "dm", visibility: "private", channelType: "dm" });
  channelMembers.set(`d${i}`, new Set([OWN, memberKeys[(i * 3) % memberKeys.length]!]));
}

describe("sidebar entries", () => {
  bench(
    "200 channels, 500 direct conversations, 2,000 members",
    () => {
      buildSidebarEntries(channels, {
        connected: true,
        selfPubkey: OWN,
        channelMembers,
        directoryMembers,
        userProfiles,
        presenceByPubkey,
      });
    },
    { time: 2_000, warmupTime: 500 },
  );
});
