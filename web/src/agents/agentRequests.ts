// Reading a chat message that asks for new agents ("Create an agent called Scout that finds
// leads") into names and descriptions. A heuristic for English text: other languages simply yield
// no agents. Every expression here is written so that a long message is read in linear time: no
// pattern scans a run of blanks, dots or dashes again from each position inside it.

export interface ParsedAgent {
  name: string;
  description?: string;
}

const CREATION =
  /\b(?:make|create|add|spin\s+up|provision|build|need|want)\b[\s\S]{0,80}?\b(?:bots?|agents?)\b/i;

/** Asks for bots or agents: make, create, add, spin up, provision, build, need or want, then within 80 characters bot(s) or agent(s). */
export function isAgentCreationRequest(text: string): boolean {
  return CREATION.test(text);
}

const NOT_NAMES = new Set([
  "bot",
  "bots",
  "agent",
  "agents",
  "new",
  "please",
  "the",
  "a",
  "an",
  "appropriate",
  "description",
  "descriptions",
  "and",
]);

/** 2 to 80 characters with a letter, not only digits, not a filler word. */
export function isPlausibleAgentName(name: string): boolean {
  return (
    name.length >= 2 &&
    name.length <= 80 &&
    !/^\d+$/.test(name) &&
    !NOT_NAMES.has(name.toLowerCase()) &&
    /\p{L}/u.test(name)
  );
}

// What may surround a name: blanks, straight and curly quotes, apostrophes, ".", ":", ";" and dashes.
const NAME_EDGE = /[\s"“”'‘’.:;\-–—]/;

function trimWhile(text: string, edge: RegExp): string {
  let start = 0;
  let end = text.length;
  while (start < end && edge.test(text.charAt(start))) start++;
  while (end > start && edge.test(text.charAt(end - 1))) end--;
  return text.slice(start, end);
}

export function cleanAgentName(text: string): string {
  return trimWhile(text, NAME_EDGE).replace(/\s+/g, " ");
}

const ADD_DESCRIPTIONS = /\badd\s+appropriate\s+descriptions?\b/i;

/** Cut at "add appropriate description(s)", then without blanks before and blanks or dots after. */
export function cleanAgentDescription(text: string): string {
  const cut = ADD_DESCRIPTIONS.exec(text);
  const kept = cut ? text.slice(0, cut.index) : text;
  let end = kept.length;
  while (end > 0 && /[\s.]/.test(kept.charAt(end - 1))) end--;
  return kept.slice(0, end).trimStart();
}

const LEADING_ITS = /^(?:it['’]s|its)\b\s*/i;

// The separators of a "name, description" phrase, tried in this order. Each matches at the start
// of a run of blanks only (the look-behind), so a failed try costs the run's length once.
const SPLITS: readonly RegExp[] = [
  /(?<!\s)\s+(?:that|who|which)\s+/giu,
  /(?<!\s)\s+(?:is|are)\s+(?=(?:an?|the)\b)/giu,
  /(?<![\s'’])\s*['’]?;\s*(?:it['’]s|its)\s+(?=an?\b)/giu,
  /(?<!\s)\s+(?:it['’]s|its)\s+(?=an?\b)/giu,
  /(?<!\s)\s+[-–—]\s+/giu,
  /(?<!\s)\s*:\s*/giu,
  /(?<!\s)\s*\.\s*/giu,
];

/** The first place after the start where the separator matches and text follows it. */
function firstSplit(phrase: string, separator: RegExp): [string, string] | undefined {
  separator.lastIndex = 1;
  const match = separator.exec(phrase);
  if (!match) return undefined;
  const rest = phrase.slice(match.index + match[0].length);
  return rest === "" ? undefined : [phrase.slice(0, match.index), rest];
}

/** One phrase as a name and perhaps a description ("Scout that finds leads", "Atlas — writes copy", "Nova: a tutor"). */
export function parseAgentRequest(text: string): ParsedAgent {
  const phrase = text.trim();
  if (phrase === "") return { name: "" };
  for (const separator of SPLITS) {
    const parts = firstSplit(phrase, separator);
    if (!parts) continue;
    const name = cleanAgentName(parts[0]);
    const description = cleanAgentDescription(parts[1].trimStart().replace(LEADING_ITS, ""));
    if (isPlausibleAgentName(name) && description !== "" && name.length < phrase.length) return { name, description };
  }
  return { name: cleanAgentName(phrase) };
}

// ---- a whole message ---------------------------------------------------------------------------

const ORDINALS: Readonly<Record<string, number>> = {
  first: 1, "1st": 1, second: 2, "2nd": 2, third: 3, "3rd": 3, fourth: 4, "4th": 4, fifth: 5, "5th": 5,
  sixth: 6, "6th": 6, seventh: 7, "7th": 7, eighth: 8, "8th": 8, ninth: 9, "9th": 9, tenth: 10, "10th": 10,
};

const ORDINAL_PHRASE = new RegExp(
  `\\b(${Object.keys(ORDINALS).join("|")})(?:\\s+(?:one|bot|agent))?(?:\\s+(?:is|does)\\b|\\s*:)`,
  "gi",
);

const SENTENCE_END = /[.!?\n]/;
const NAME_SEPARATOR = /,|&|\band\b/i;

function sentencesOf(text: string): string[] {
  return text.split(SENTENCE_END);
}

/** The names a sentence lists ("Scout, Atlas and Nova"); `whole` is false when a part is not a name. */
function namesIn(sentence: string): { names: string[]; whole: boolean } {
  const names: string[] = [];
  let whole = true;
  for (const part of sentence.split(NAME_SEPARATOR)) {
    const name = cleanAgentName(part);
    if (isPlausibleAgentName(name)) names.push(name);
    else if (name !== "") whole = false;
  }
  return { names, whole };
}

/** An ordinal phrase that ends the description before it: after ",", "." or "and" (and perhaps "the"). */
function endsPreviousDescription(text: string, phraseStart: number): number | undefined {
  let i = phraseStart;
  const skipBlanks = () => {
    while (i > 0 && /\s/.test(text.charAt(i - 1))) i--;
  };
  skipBlanks();
  if (/\bthe$/i.test(text.slice(Math.max(0, i - 4), i))) {
    i -= 3;
    skipBlanks();
  }
  const before = text.charAt(i - 1);
  if (before === "," || before === ".") return i - 1;
  if (/(?:^|\W)and$/i.test(text.slice(Math.max(0, i - 4), i))) return i - 3;
  return undefined;
}

/** "Scout and Atlas. The first one is a researcher, the second does writing". */
function byOrdinals(text: string): ParsedAgent[] {
  const phrases = [...text.matchAll(ORDINAL_PHRASE)];
  const first = phrases[0];
  if (!first) return [];
  const names = sentencesOf(text.slice(0, first.index))
    .filter((sentence) => !isAgentCreationRequest(sentence))
    .flatMap((sentence) => namesIn(sentence).names);
  if (names.length === 0) return [];
  const descriptions = new Map<number, string>();
  let current = 0;
  while (current < phrases.length) {
    const phrase = phrases[current]!;
    const start = phrase.index + phrase[0].length;
    let next = current + 1;
    let end = text.length;
    for (; next < phrases.length; next++) {
      const cut = endsPreviousDescription(text, phrases[next]!.index);
      if (cut !== undefined && cut >= start) {
        end = cut;
        break;
      }
    }
    const position = ORDINALS[phrase[1]!.toLowerCase()]!;
    const description = cleanAgentDescription(text.slice(start, end));
    if (description !== "" && !descriptions.has(position)) descriptions.set(position, description);
    current = next;
  }
  return names.map((name, i) => {
    const description = descriptions.get(i + 1);
    return description === undefined ? { name } : { name, description };
  });
}

const PAIR_SEGMENT = /[,;\n]/;
const PAIR_SEPARATOR = /[—–:]/g;

/** "Scout — finds leads, Atlas: writes copy" after the request itself. */
function byPairs(text: string): ParsedAgent[] {
  const agents: ParsedAgent[] = [];
  for (const segment of text.replace(CREATION, " ").split(PAIR_SEGMENT)) {
    let from = 0;
    for (const separator of segment.matchAll(PAIR_SEPARATOR)) {
      const raw = segment.slice(from, separator.index).trim();
      from = separator.index + 1;
      if (raw.length < 2 || raw.length > 80) continue;
      const name = cleanAgentName(raw);
      if (!isPlausibleAgentName(name)) continue;
      const description = cleanAgentDescription(segment.slice(from));
      if (description === "") continue;
      agents.push({ name, description });
      break;
    }
  }
  return agents;
}

const NAMING = /\b(?:named|called)\s+/gi;

/** "… an agent called Scout that finds leads", the name running to the end of the message. */
function byNaming(text: string): ParsedAgent[] {
  const lastLine = text.lastIndexOf("\n");
  for (const match of text.matchAll(NAMING)) {
    const restStart = match.index + match[0].length;
    if (restStart <= lastLine) continue;
    const agent = parseAgentRequest(text.slice(restStart));
    return isPlausibleAgentName(agent.name) ? [agent] : [];
  }
  return [];
}

const DESCRIBES_PREVIOUS = /^(?:it['’]s|its|this\s+is)\b\s*/i;
const NOT_A_LIST = /\b(?:is|are|does|add|appropriate)\b/i;

/** Sentence by sentence: "Scout is a researcher. It's thorough. Atlas and Nova." */
function bySentences(text: string): ParsedAgent[] {
  const agents: ParsedAgent[] = [];
  for (const raw of sentencesOf(text)) {
    const sentence = raw.trim();
    if (sentence === "" || isAgentCreationRequest(sentence)) continue;
    const describes = DESCRIBES_PREVIOUS.exec(sentence);
    if (describes) {
      const previous = agents[agents.length - 1];
      const description = cleanAgentDescription(sentence.slice(describes[0].length));
      if (previous && previous.description === undefined && description !== "") previous.description = description;
      continue;
    }
    const agent = parseAgentRequest(sentence);
    if (agent.description !== undefined && isPlausibleAgentName(agent.name)) {
      agents.push(agent);
      continue;
    }
    if (NOT_A_LIST.test(sentence)) continue;
    const { names, whole } = namesIn(sentence);
    if (whole) for (const name of names) agents.push({ name });
  }
  return agents;
}

/** The agents a message asks for, by the first reading that finds any; none unless it asks for agents at all. */
export function parseAgentsFromRequest(text: string): ParsedAgent[] {
  if (!isAgentCreationRequest(text)) return [];
  for (const reading of [byOrdinals, byPairs, byNaming, bySentences]) {
    const agents = reading(text);
    if (agents.length > 0) return agents;
  }
  return [];
}

export interface AgentsCreation {
  /** The agents the message asked for (none: nothing was created). */
  agents: ParsedAgent[];
  /** "request": the presenter created them from the whole text; "each": one bot per agent was asked for. */
  via: "none" | "request" | "each";
  /** With "each": the agents whose bot could not be created, with the reason. */
  failed: { name: string; error: unknown }[];
}

/**
 * Creates the agents a message asks for: first the presenter reads the whole text itself; when it
 * fails or cannot (false), one bot per agent is created, in order, with its name. Failures of
 * single bots are collected, not thrown, so the message itself is still sent.
 */
export async function createAgentsFromText(
  text: string,
  createFromRequest: (text: string) => Promise<boolean>,
  createBot: (name: string) => Promise<unknown>,
): Promise<AgentsCreation> {
  const agents = parseAgentsFromRequest(text);
  if (agents.length === 0) return { agents, via: "none", failed: [] };
  try {
    if (await createFromRequest(text)) return { agents, via: "request", failed: [] };
  } catch {
    // The presenter could not read the request: ask for the bots one by one.
  }
  const failed: AgentsCreation["failed"] = [];
  for (const agent of agents) {
    try {
      await createBot(agent.name);
    } catch (error) {
      failed.push({ name: agent.name, error });
    }
  }
  return { agents, via: "each", failed };
}
