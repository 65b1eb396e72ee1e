// Which relay channel stands for each placeholder conversation ("seed-general", the agent's
// conversation) of the active community, in local storage. A missing or unreadable value reads as
// an empty map; every write stores the whole object.
import { isRecord } from "../platform/jsonValue";
import { readStoredJson, removeStoredText, storeText } from "../platform/webStorage";

export const SEED_RELAY_CHANNEL_MAP_KEY = "platform-seed-relay-channel-map";

function readMap(): Record<string, string> {
  const parsed = readStoredJson("local", SEED_RELAY_CHANNEL_MAP_KEY);
  const map: Record<string, string> = {};
  if (!isRecord(parsed)) return map;
  for (const [placeholder, channel] of Object.entries(parsed)) if (typeof channel === "string") map[placeholder] = channel;
  return map;
}

function writeMap(map: Record<string, string>): void {
  storeText("local", SEED_RELAY_CHANNEL_MAP_KEY, JSON.stringify(map));
}

/** A copy of the whole map, for lookups of many placeholders at once. */
export function readSeedRelayChannelMap(): Record<string, string> {
  return readMap();
}

export function seedRelayChannel(placeholder: string): string | undefined {
  const map = readMap();
  return Object.hasOwn(map, placeholder) ? map[placeholder] : undefined;
}

export function setSeedRelayChannel(placeholder: string, channelId: string): void {
  writeMap({ ...readMap(), [placeholder]: channelId });
}

export function removeSeedRelayChannel(placeholder: string): void {
  const map = readMap();
  if (!Object.hasOwn(map, placeholder)) return;
  delete map[placeholder];
  writeMap(map);
}

/** Forgets the whole map: after a change of community its channel ids mean nothing. */
export function clearSeedRelayChannelMap(): void {
  removeStoredText("local", SEED_RELAY_CHANNEL_MAP_KEY);
}
