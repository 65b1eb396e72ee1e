// An agent's round picture: its initials (or a bot icon) on one of six colours, picked by a given
// index or by a hash of a seed, so one agent keeps its colour everywhere.
import { Bot } from "lucide-react";
import { initialsOf } from "../chat/chatRows";
import { cn } from "../platform/ui/cn";

export const AGENT_AVATAR_COLORS: readonly string[] = Object.freeze([
  "bg-muted text-foreground",
  "bg-secondary text-secondary-foreground",
  "bg-accent text-accent-foreground",
  "bg-card text-card-foreground",
  "bg-popover text-popover-foreground",
  "bg-background text-foreground",
]);

/** For each UTF-16 unit: hash × 31 + unit, kept as an unsigned 32-bit value. */
export function avatarSeedHash(seed: string): number {
  let hash = 0;
  for (let i = 0; i < seed.length; i += 1) hash = (Math.imul(hash, 31) + seed.charCodeAt(i)) >>> 0;
  return hash;
}

/** The colour classes: by the index when one is given, else by the seed's hash (seed, else label, else "agent"). */
export function agentAvatarColor(label: string, colorIndex?: number, seed?: string): string {
  const count = AGENT_AVATAR_COLORS.length;
  const index = colorIndex !== undefined && Number.isInteger(colorIndex) ? ((colorIndex % count) + count) % count : avatarSeedHash(seed || label || "agent") % count;
  return AGENT_AVATAR_COLORS[index] as string;
}

export interface AgentAvatarProps {
  label: string;
  /** Width and height in px (default 40). */
  size?: number;
  colorIndex?: number;
  seed?: string;
  className?: string;
  testId?: string;
}

export function AgentAvatar({ label, size = 40, colorIndex, seed, className, testId }: AgentAvatarProps) {
  const initials = initialsOf(label);
  return (
    <span
      data-testid={testId}
      aria-hidden="true"
      style={{ width: size, height: size }}
      className={cn(
        "inline-flex shrink-0 select-none items-center justify-center rounded-full border border-border font-semibold",
        size >= 80 ? "text-3xl" : "text-xl",
        agentAvatarColor(label, colorIndex, seed),
        className,
      )}
    >
      {initials || <Bot className="h-1/2 w-1/2" />}
    </span>
  );
}
