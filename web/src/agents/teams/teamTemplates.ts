// Agent team templates: a named set of two to eight agent slots, one of which owns the first turn.
// Reading and checking what the directory keeps, the draft of a new one, and applying one: the
// slots' bots found among the presenter's or created, put into a new private group, and the owner
// of the first turn set. Everything that talks to a service is a parameter; the group of a failed
// apply is kept in local storage for its retry.
import { addMembersTolerant, type JoinMember } from "../../chat/agentDm";
import type { TeamTemplate } from "../../directory/client";
import { readStoredJson, removeStoredText, writeStoredText } from "../../platform/webStorage";
import { BUILTIN_AGENT_ID } from "../../chat/agentIdentity";
import { agentKey, type TurnOwner } from "../turnOwner";

export const TEMPLATE_MIN_SLOTS = 2;
export const TEMPLATE_MAX_SLOTS = 8;
export const TEMPLATE_TEXT_MAX = 80;
export const DEFAULT_SLOT_ROLE = "Agent";
export const DEFAULT_GROUP_NAME = "Agent team";

export const TOO_FEW_SLOTS = "Team template needs at least two Agent slots.";
export const TEMPLATE_NAME_REQUIRED = "Team template name is required.";
export const tooManySlotsText = (max: number) => `Team template can have at most ${max} Agent slots.`;
export const duplicateSlotText = (name: string) => `Duplicate Agent slot "${name}".`;

export interface TemplateSlot {
  name: string;
  role: string;
  defaultOwner: boolean;
}

export interface CleanTemplate {
  name: string;
  slots: TemplateSlot[];
}

const cut = (text: string) => text.slice(0, TEMPLATE_TEXT_MAX);
const trimmed = (value: unknown) => (typeof value === "string" ? value.trim() : "");
const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** The entry as a slot (name and role trimmed and cut), or null when it has no name. */
function slotOf(entry: unknown): TemplateSlot | null {
  if (!isObject(entry)) return null;
  const name = trimmed(entry.name);
  if (name === "") return null;
  return { name: cut(name), role: cut(trimmed(entry.role) || DEFAULT_SLOT_ROLE), defaultOwner: entry.defaultOwner === true };
}

/** The first slot marked as default owner keeps the mark, the others lose it; without one the first gets it. */
function withOneOwner(slots: TemplateSlot[]): TemplateSlot[] {
  const owner = Math.max(0, slots.findIndex((slot) => slot.defaultOwner));
  return slots.map((slot, i) => ({ ...slot, defaultOwner: i === owner }));
}

/**
 * The slots of a stored template as far as they can be read (entries without a name skipped, one
 * owner), for showing a template; nothing is refused.
 */
export function readTemplateSlots(slots: unknown): TemplateSlot[] {
  if (!Array.isArray(slots)) return [];
  return withOneOwner(slots.map(slotOf).filter((slot): slot is TemplateSlot => slot !== null));
}

/** The slots checked: two to eight named ones, no name twice (in any case), exactly one owner. */
export function validateSlots(slots: unknown): TemplateSlot[] {
  if (!Array.isArray(slots)) throw new Error(TOO_FEW_SLOTS);
  const seen = new Set<string>();
  const clean: TemplateSlot[] = [];
  for (const entry of slots) {
    const slot = slotOf(entry);
    if (slot === null) continue;
    // The name as written is checked, before it is cut.
    const full = trimmed((entry as Record<string, unknown>).name);
    const folded = full.toLowerCase();
    if (seen.has(folded)) throw new Error(duplicateSlotText(full));
    seen.add(folded);
    clean.push(slot);
  }
  if (clean.length < TEMPLATE_MIN_SLOTS) throw new Error(TOO_FEW_SLOTS);
  if (clean.length > TEMPLATE_MAX_SLOTS) throw new Error(tooManySlotsText(TEMPLATE_MAX_SLOTS));
  return withOneOwner(clean);
}

/** A template ready to be saved, or an error with the text to show. */
export function validateTemplate(name: unknown, slots: unknown): CleanTemplate {
  const clean = validateSlots(slots);
  const text = trimmed(name);
  if (text === "") throw new Error(TEMPLATE_NAME_REQUIRED);
  return { name: cut(text), slots: clean };
}

export interface TemplateDraft {
  name: string;
  slots: TemplateSlot[];
}

/** What the new-template dialog starts from. */
export function newTemplateDraft(): TemplateDraft {
  return {
    name: "",
    slots: [
      { name: "Lead", role: "owns this turn", defaultOwner: true },
      { name: "Reviewer", role: "second pair", defaultOwner: false },
    ],
  };
}

/** The slot that owns the first turn: the one marked, else the first. */
export function defaultOwnerSlot(slots: readonly TemplateSlot[]): TemplateSlot | undefined {
  return slots.find((slot) => slot.defaultOwner) ?? slots[0];
}

// ---- applying ---------------------------------------------------------------------------------

/** A bot a slot can be given: its id, name and, when it has one, its key. */
export interface TemplateBot {
  id: string;
  name: string;
  pubkey?: string;
}

/** The presenter's bots with an id and a name, as template bots. */
export function presenterBotsToTemplateBots(bots: readonly { id?: unknown; name?: unknown; pubkey?: unknown }[]): TemplateBot[] {
  const result: TemplateBot[] = [];
  for (const bot of bots) {
    const id = typeof bot.id === "string" ? bot.id : "";
    const name = trimmed(bot.name);
    if (id.trim() === "" || name === "") continue;
    const pubkey = typeof bot.pubkey === "string" ? bot.pubkey : "";
    result.push(pubkey !== "" ? { id, name, pubkey } : { id, name });
  }
  return result;
}

/** The key a bot joins the group with: its own (trimmed, lower case), else the stand-in of its id. */
export function templateBotKey(bot: TemplateBot): string {
  return agentKey({ id: bot.id, pubkey: bot.pubkey ?? "" });
}

export type TemplateAction = { kind: "attach"; slot: TemplateSlot; bot: TemplateBot } | { kind: "create"; slot: TemplateSlot };

export interface ApplyPlan {
  templateName: string;
  channelName: string;
  actions: TemplateAction[];
  defaultOwnerName: string;
}

/** Per slot in order: the first unused existing bot of the same name (any case) is attached, else one is made. */
export function planTeamTemplate(template: Pick<TeamTemplate, "name" | "slots">, existingBots: readonly TemplateBot[], groupName: string): ApplyPlan {
  const slots = validateSlots(template.slots);
  const used = new Set<TemplateBot>();
  const actions = slots.map((slot): TemplateAction => {
    const wanted = slot.name.toLowerCase();
    const bot = existingBots.find((candidate) => !used.has(candidate) && candidate.name.trim().toLowerCase() === wanted);
    if (bot === undefined) return { kind: "create", slot };
    used.add(bot);
    return { kind: "attach", slot, bot };
  });
  const templateName = trimmed(template.name);
  return {
    templateName,
    channelName: groupName.trim() || templateName || DEFAULT_GROUP_NAME,
    actions,
    defaultOwnerName: defaultOwnerSlot(slots)?.name ?? "",
  };
}

/** The owner record the group's first turn gets. */
export type TemplateOwner = TurnOwner & { source: "derived" };

export interface ApplyTeamTemplateInput {
  template: Pick<TeamTemplate, "name" | "slots"> & { id?: string };
  /** The community the group is made in; with the template and the group name it keys an unfinished apply. */
  scope?: string;
  existingBots: readonly TemplateBot[];
  groupName: string;
  /** Makes a presenter bot for the slot's name. */
  createBot: (name: string) => Promise<{ id: string; name?: string | null; pubkey?: string | null }>;
  /** Makes the private group; its channel id. */
  createChannel: (name: string) => Promise<string>;
  joinMember: JoinMember;
  /** Stores the owner of the group's first turn; without it none is stored. */
  setOwner?: ((channelId: string, owner: TemplateOwner) => void) | null;
}

export interface AppliedTemplate {
  channelId: string;
  bots: TemplateBot[];
  owner: TemplateOwner;
  plan: ApplyPlan;
}

// The group an apply made and could not fill, per community, template and group name, kept in
// local storage so that a retry, after a reload too, fills the same group instead of making a
// second one of the same name. A group is only ever taken from here, never found by its name. A
// finished apply forgets its entry, so applying the template again makes a new group. The newest
// entries are kept; a stored value that cannot be read counts as none.
export const UNFINISHED_TEMPLATE_GROUPS_KEY = "platform-team-template-groups";
export const MAX_UNFINISHED_TEMPLATE_GROUPS = 20;

/** The kept entries, oldest first: the apply's key to the group's channel id. */
function readUnfinishedGroups(): Map<string, string> {
  const stored = readStoredJson("local", UNFINISHED_TEMPLATE_GROUPS_KEY);
  const groups = new Map<string, string>();
  if (!isObject(stored)) return groups;
  for (const [key, channelId] of Object.entries(stored)) if (typeof channelId === "string" && channelId !== "") groups.set(key, channelId);
  return groups;
}

function writeUnfinishedGroups(groups: ReadonlyMap<string, string>): void {
  if (groups.size === 0) removeStoredText("local", UNFINISHED_TEMPLATE_GROUPS_KEY);
  else writeStoredText("local", UNFINISHED_TEMPLATE_GROUPS_KEY, JSON.stringify(Object.fromEntries(groups)));
}

function keepUnfinishedGroup(key: string, channelId: string): void {
  const groups = readUnfinishedGroups();
  groups.delete(key);
  groups.set(key, channelId);
  for (const oldest of groups.keys()) {
    if (groups.size <= MAX_UNFINISHED_TEMPLATE_GROUPS) break;
    groups.delete(oldest);
  }
  writeUnfinishedGroups(groups);
}

function forgetUnfinishedGroup(key: string): void {
  const groups = readUnfinishedGroups();
  if (groups.delete(key)) writeUnfinishedGroups(groups);
}

const unfinishedKey = (input: ApplyTeamTemplateInput, channelName: string) =>
  JSON.stringify([input.scope?.trim().toLowerCase() ?? "", input.template.id ?? "", trimmed(input.template.name), channelName]);

/** Forgets every unfinished apply's group (tests). */
export function forgetUnfinishedTemplateGroups(): void {
  removeStoredText("local", UNFINISHED_TEMPLATE_GROUPS_KEY);
}

/**
 * Applies a template: the bots attached or made one after the other, the private group made (or
 * the one an earlier, failed apply of the template made) and their keys added to it one by one (the
 * first refusal stops the apply with its text), and the default owner's bot set as the owner of
 * the group's first turn.
 */
export async function applyTeamTemplate(input: ApplyTeamTemplateInput): Promise<AppliedTemplate> {
  const plan = planTeamTemplate(input.template, input.existingBots, input.groupName);
  const seated: { slot: TemplateSlot; bot: TemplateBot }[] = [];
  for (const action of plan.actions) {
    if (action.kind === "attach") {
      seated.push({ slot: action.slot, bot: action.bot });
      continue;
    }
    const made = await input.createBot(action.slot.name);
    const pubkey = trimmed(made.pubkey);
    const bot: TemplateBot = { id: made.id, name: trimmed(made.name) || action.slot.name, ...(pubkey !== "" ? { pubkey } : {}) };
    seated.push({ slot: action.slot, bot });
  }

  const key = unfinishedKey(input, plan.channelName);
  let channelId = readUnfinishedGroups().get(key);
  if (channelId === undefined) {
    channelId = await input.createChannel(plan.channelName);
    keepUnfinishedGroup(key, channelId);
  }
  const added = await addMembersTolerant(input.joinMember, channelId, seated.map(({ bot }) => templateBotKey(bot)));
  if (added.error !== undefined) throw new Error(added.error);
  forgetUnfinishedGroup(key);

  const chosen =
    seated.find(({ slot }) => slot.defaultOwner) ?? seated.find(({ slot }) => slot.name === plan.defaultOwnerName) ?? (seated[0] as (typeof seated)[number]);
  const owner: TemplateOwner = {
    id: chosen.bot.id,
    label: chosen.slot.name || chosen.bot.name,
    pubkey: templateBotKey(chosen.bot),
    plane: chosen.bot.id === BUILTIN_AGENT_ID ? "host" : "presenter",
    source: "derived",
  };
  input.setOwner?.(channelId, owner);
  return { channelId, bots: seated.map(({ bot }) => bot), owner, plan };
}
