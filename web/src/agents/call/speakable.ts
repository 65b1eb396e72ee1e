// What of an agent's answer is read aloud: its display text without markdown marks, links as their
// labels, on one line.
import type { AgentTurn } from "../../chat/chatRows";
import { parseBrainAnswer } from "../../shell/conversation/answerText";

export interface SpokenReply {
  id: string;
  text: string;
}

const LINK = /\[([^\]]*)\]\([^)]*\)/g;
const MARKS = /[*_`#]+/g;
const SPACE = /\s+/g;

export function speakableText(text: unknown): string {
  return parseBrainAnswer(text).text.replace(LINK, "$1").replace(MARKS, "").replace(SPACE, " ").trim();
}

/** The newest agent turn with something to say, as it is said. */
export function lastSpeakableReply(turns: readonly Pick<AgentTurn, "id" | "role" | "text">[] | null | undefined): SpokenReply | null {
  const list = turns ?? [];
  for (let i = list.length - 1; i >= 0; i -= 1) {
    const turn = list[i]!;
    if (turn.role !== "bot") continue;
    const text = speakableText(turn.text ?? "");
    if (text !== "") return { id: turn.id, text };
  }
  return null;
}
