// Who a transcript row is from: the brain, or the member under their display label.
import { avatarOf } from "../../chat/chatRows";

export const BRAIN_LABEL = "Brain";
export const BRAIN_INITIALS = "BR";
const MEMBER_LABEL = "Member";
const NO_INITIALS = "·";

export interface BrainSpeaker {
  label: string;
  initials: string;
}

/** The member's label for their own turns: "Member" when it is blank or the placeholder "you". */
export function brainSpeaker(selfLabel: string | null | undefined): BrainSpeaker {
  const label = (selfLabel ?? "").trim();
  if (label === "" || label.toLowerCase() === "you") return { label: MEMBER_LABEL, initials: NO_INITIALS };
  return { label, initials: avatarOf(label) };
}

export const BRAIN_SPEAKER: BrainSpeaker = Object.freeze({ label: BRAIN_LABEL, initials: BRAIN_INITIALS });
