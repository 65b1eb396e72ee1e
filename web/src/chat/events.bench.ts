// @vitest-environment node
// Every relay event the page receives is shape-checked and mapped before anything shows it.
// Run with `npm run bench`; not part of the tests.
import { bench, describe } from "vitest";
import {
  KIND_CHAT_MESSAGE,
  KIND_GROUP_CREATED,
  KIND_GROUP_MEMBERS,
  KIND_GROUP_MEMBER_ADDED,
  KIND_GROUP_METADATA,
  KIND_MEMBERSHIP_NOTICE,
  KIND_PRESENCE,
  KIND_PRESENCE_SNAPSHOT,
  KIND_REACTION,
  channelFromCreateEvent,
  channelFromMetadataEvent,
  memberKeysFromTags,
  messageFromEvent,
  presenceFromEvent,
  reactionFromEvent,
  validateRelayEvent,
  type RelayEvent,
} from "./events";
import { parseMessageAttachments } from "./tags";

const hex = (n: number, width = 64) => n.toString(16).padStart(width, "0");

// A day in a busy community, in the proportions a channel listing and a message history bring.
function relayEvent(i: number): unknown {
  const base = { id: hex(i), pubkey: hex(i % 40), created_at: 1_700_000_000 + i, sig: hex(i, 128) };
  const room = `room-${i % 25}`;
  switch (i % 20) {
    case 0:
      return { ...base, kind: KIND_GROUP_METADATA, content: "", tags: [["d", room], ["name", `Room ${i % 25}`], ["about", "Talk"], ["visibility", "open"], ["p", hex(1)], ["p", hex(2)], ["p", hex(3)]] };
    case 1:
      return { ...base, kind: KIND_GROUP_MEMBERS, content: "", tags: [["d", room], ["p", hex(1)], ["p", hex(2)], ["p", hex(3)], ["p", hex(4)]] };
    case 2:
      return { ...base, kind: KIND_PRESENCE, content: "online", tags: [["status", "online"]] };
    case 3:
      return { ...base, kind: KIND_PRESENCE_SNAPSHOT, content: '{"status":"away"}', tags: [["p", hex(i % 40)], ["status", "away"]] };
    case 4:
    case 5:
    case 6:
      return { ...base, kind: KIND_REACTION, content: "+", tags: [["e", hex(i - 1)], ["h", room], ["k", "9"], ["p", hex(7)]] };
    case 7:
      return { ...base, kind: KIND_GROUP_MEMBER_ADDED, content: "", tags: [["h", room], ["p", hex(i % 40)], ["role", "member"]] };
    case 8:
      return { ...base, kind: KIND_GROUP_CREATED, content: "", tags: [["h", room], ["name", `Room ${i % 25}`], ["visibility", "open"]] };
    case 9:
      return { ...base, kind: KIND_CHAT_MESSAGE, content: "photo\n![image](https://media.example/p.png)", tags: [["h", room], ["imeta", "url https://media.example/p.png", "m image/png", `x ${hex(i)}`, "size 2048"]] };
    default:
      return { ...base, kind: KIND_CHAT_MESSAGE, content: `message ${i} with a few words in it`, tags: [["h", room], ["e", hex(i - 3), "", "root"], ["e", hex(i - 2), "", "reply"]] };
  }
}

function mapEvent(event: RelayEvent): unknown {
  switch (event.kind) {
    case KIND_GROUP_METADATA:
      return [channelFromMetadataEvent(event), memberKeysFromTags(event)];
    case KIND_GROUP_CREATED:
      return channelFromCreateEvent(event);
    case KIND_GROUP_MEMBERS:
    case KIND_GROUP_MEMBER_ADDED:
    case KIND_MEMBERSHIP_NOTICE:
      return memberKeysFromTags(event);
    case KIND_PRESENCE:
    case KIND_PRESENCE_SNAPSHOT:
      return presenceFromEvent(event);
    case KIND_REACTION:
      return reactionFromEvent(event);
    default: {
      const message = messageFromEvent(event);
      return message && parseMessageAttachments(message);
    }
  }
}

// As they arrive: parsed from the frame text, so every event is a fresh object.
const events = Array.from({ length: 10_000 }, (_, i) => JSON.parse(JSON.stringify(relayEvent(i))) as unknown);

describe("relay events", () => {
  bench("10,000 events validated and mapped", () => {
    for (const raw of events) {
      const check = validateRelayEvent(raw);
      if (check.accepted) mapEvent(check.event);
    }
  });
});
