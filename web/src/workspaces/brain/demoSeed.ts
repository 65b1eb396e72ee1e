// The demo seed of the brain: a made-up transcript and a device-local access matrix, for builds
// that seed demo data. This build never does (`isDemoSeedEnabled` is false), so only
// `isDemoSeedText` is reached here: the screen warns whenever a seeded turn shows up anyway,
// for example in a transcript written by a demo build on the same device.
import { isRecord, parseJson } from "../../platform/jsonValue";
import { readStoredText, writeStoredText } from "../../platform/webStorage";
import { BRAIN_DATA_CLASSES, defaultBrainAccessMatrix, defaultMemberBrainGrants } from "../../directory/brainAccess";
import type { BrainGrants } from "../../directory/client";
import type { BrainTurn } from "./transcript";

export const DEMO_SEED_MARKER = "[DEMO SEED]";
export const DEMO_BRAIN_ACCESS_KEY = "platform-brain-demo-cache";
export const DEMO_SEED_LABEL = "DEMO SEED";

export function isDemoSeedText(text: unknown): boolean {
  return typeof text === "string" && text.includes(DEMO_SEED_MARKER);
}

interface SeedTurn {
  role: "user" | "brain";
  text: string;
  mode?: string;
}

export const DEMO_BRAIN_SEED: {
  readonly transcript: readonly SeedTurn[];
  readonly roleGrants: Readonly<Record<string, readonly string[]>>;
  readonly botGrants: Readonly<Record<string, readonly string[]>>;
} = Object.freeze({
  transcript: Object.freeze([
    { role: "user", text: "[DEMO SEED] Who on the team owns the onboarding checklist?" },
    {
      role: "brain",
      text: "[DEMO SEED] Priya Natarajan (made up) owns it; Dario Kwon (made up) reviews changes every Friday in #onboarding.",
      mode: "tfidf",
    },
    { role: "user", text: "[DEMO SEED] What did we decide about the weekly demo call?" },
    { role: "brain", text: "[DEMO SEED] It moved to Thursdays at 16:00, recorded, with notes posted in #general.", mode: "tfidf" },
  ] as const),
  roleGrants: Object.freeze({
    admin: BRAIN_DATA_CLASSES,
    member: ["ai_chat"],
    sales: ["ai_chat", "directory"],
  }),
  botGrants: Object.freeze({
    "platform-bot": ["ai_chat"],
    "seed-bot-platform": ["ai_chat"],
  }),
});

/** The seed's turns as transcript turns: no citations, the mode where the seed has one. */
export function demoBrainTranscript(): BrainTurn[] {
  return DEMO_BRAIN_SEED.transcript.map((turn) => ({
    role: turn.role,
    text: turn.text,
    citations: [],
    ...(turn.mode !== undefined && { mode: turn.mode }),
  }));
}

/** The member defaults with every brain data class the object names taken as a flag. */
export function sanitizeBrainGrants(grants: unknown): BrainGrants {
  const clean = defaultMemberBrainGrants();
  if (!isRecord(grants)) return clean;
  for (const dataClass of BRAIN_DATA_CLASSES) {
    if (Object.hasOwn(grants, dataClass)) clean[dataClass] = Boolean(grants[dataClass]);
  }
  return clean;
}

export interface LocalBrainAccess {
  label: string;
  roles: Record<string, BrainGrants>;
  bots: Record<string, BrainGrants>;
}

const grantsOf = (classes: readonly string[]): Record<string, boolean> => Object.fromEntries(classes.map((c) => [c, true]));

function seedBots(): Record<string, BrainGrants> {
  return Object.fromEntries(Object.entries(DEMO_BRAIN_SEED.botGrants).map(([bot, classes]) => [bot, sanitizeBrainGrants(grantsOf(classes))]));
}

export function demoBrainAccessDefaults(): LocalBrainAccess {
  const roles: Record<string, BrainGrants> = {};
  for (const [role, grants] of Object.entries(defaultBrainAccessMatrix())) roles[role] = sanitizeBrainGrants(grants);
  for (const [role, classes] of Object.entries(DEMO_BRAIN_SEED.roleGrants)) roles[role] = sanitizeBrainGrants(grantsOf(classes));
  return { label: DEMO_SEED_LABEL, roles, bots: seedBots() };
}

/** The device-local access matrix of a demo build; the defaults when nothing usable is stored. */
export function loadLocalBrainAccess(): LocalBrainAccess {
  const stored = parseJson(readStoredText("local", DEMO_BRAIN_ACCESS_KEY));
  if (!isRecord(stored) || stored.label !== DEMO_SEED_LABEL || !isRecord(stored.roles)) return demoBrainAccessDefaults();
  return {
    label: DEMO_SEED_LABEL,
    roles: stored.roles as Record<string, BrainGrants>,
    bots: isRecord(stored.bots) ? (stored.bots as Record<string, BrainGrants>) : seedBots(),
  };
}

export function saveLocalBrainAccess(matrix: Omit<LocalBrainAccess, "label"> & { label?: string }): void {
  writeStoredText("local", DEMO_BRAIN_ACCESS_KEY, JSON.stringify({ ...matrix, label: DEMO_SEED_LABEL }));
}
