import { render, screen } from "@testing-library/react";
import { describe, expect, test } from "vitest";
import { AGENT_AVATAR_COLORS, AgentAvatar, agentAvatarColor, avatarSeedHash } from "./AgentAvatar";

describe("agent avatar", () => {
  test("the seed hash is ×31 per unit, unsigned 32-bit", () => {
    expect(avatarSeedHash("")).toBe(0);
    expect(avatarSeedHash("ab")).toBe(97 * 31 + 98);
    // Far past 2^32: wraps as unsigned, never negative.
    const long = avatarSeedHash("x".repeat(1000));
    expect(long).toBeGreaterThanOrEqual(0);
    expect(long).toBeLessThan(2 ** 32);
    expect(avatarSeedHash("agent")).toBe(92750597);
  });

  test.each<[string, number | undefined, string | undefined, string]>([
    ["index wins over the seed", 2, "anything", AGENT_AVATAR_COLORS[2]!],
    ["index past six wraps", 7, undefined, AGENT_AVATAR_COLORS[1]!],
    ["seed", undefined, "ab", AGENT_AVATAR_COLORS[(97 * 31 + 98) % 6]!],
    ["label when no seed", undefined, undefined, AGENT_AVATAR_COLORS[avatarSeedHash("Scout") % 6]!],
  ])("%s", (_name, index, seed, expected) => {
    expect(agentAvatarColor("Scout", index, seed)).toBe(expected);
  });

  test("'agent' seeds an empty label; initials or a bot icon; text size from 80 px", () => {
    expect(agentAvatarColor("")).toBe(AGENT_AVATAR_COLORS[avatarSeedHash("agent") % 6]);
    render(<AgentAvatar label="Sales Copilot" size={96} testId="big" />);
    render(<AgentAvatar label="" size={32} testId="small" />);
    expect(screen.getByTestId("big").textContent).toBe("SC");
    expect(screen.getByTestId("big").className).toContain("text-3xl");
    expect(screen.getByTestId("small").querySelector("svg")).toBeTruthy();
    expect(screen.getByTestId("small").className).toContain("text-xl");
  });
});
