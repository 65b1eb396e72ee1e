import { afterEach, describe, expect, test, vi } from "vitest";
import { fireEvent, render, screen } from "@testing-library/react";
import type { ShellAgent } from "../turnOwner";
import { isDirectAgentPubkey } from "../../chat/agentDm";
import { LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY } from "../../chat/agentIdentity";
import { channelOwnership, handOffTurn, sendWithTurnOwner } from "./channelTurnOwner";
import { agentLabelForPubkey, shellAgentPubkeys, shellAgents } from "./shellAgents";
import { TurnOwnerBar } from "./TurnOwnerBar";
import { clearTurnOwnerOverrides, getTurnOwnerOverride, setTurnOwnerOverride } from "./turnOwnerOverrides";

const OWN = "a".repeat(64);
const SALES = "b".repeat(64);
const REMOTE = "wss://acme.tavrin.test";
const presenterBots = [
  { id: "bot-sales", name: " Sales Lead ", pubkey: SALES.toUpperCase() },
  { id: "bot-7F", name: "", pubkey: "" },
  { id: "ostra", name: "Ostra copy", pubkey: "c".repeat(64) },
  { id: "seed-bot-platform", name: "Seed", pubkey: "d".repeat(64) },
];

afterEach(() => clearTurnOwnerOverrides());

describe("the shell's agents", () => {
  const agents = shellAgents({ tenantUrl: REMOTE, presenterBots });

  test("the built-in agent with its keys, then the presenter bots that are not it; every key remembered", () => {
    expect(agents.map((a) => [a.id, a.label, a.pubkey])).toEqual([
      ["zezi-voz", "Ostra", TENANT_AGENT_PUBKEY],
      ["bot-sales", "Sales Lead", SALES],
      ["bot-7F", "Agent", "baaa7f".padEnd(64, "a")],
    ]);
    expect(agents[0]?.aliases).toEqual([LOCAL_AGENT_PUBKEY, TENANT_AGENT_PUBKEY]);
    expect(isDirectAgentPubkey(SALES)).toBe(true);
  });

  test("keys by id (the built-in agent under each of its ids) and labels by key or alias", () => {
    const keys = shellAgentPubkeys(agents);
    for (const id of ["zezi-voz", "platform-bot", "seed-bot-platform", "ostra"]) expect(keys.get(id)).toBe(TENANT_AGENT_PUBKEY);
    expect(keys.get("bot-sales")).toBe(SALES);
    expect(agentLabelForPubkey(agents, LOCAL_AGENT_PUBKEY.toUpperCase())).toBe("Ostra");
    expect(agentLabelForPubkey(agents, ` ${SALES} `)).toBe("Sales Lead");
    expect(agentLabelForPubkey(agents, OWN)).toBeNull();
  });
});

describe("turn ownership in a channel", () => {
  const agents = shellAgents({ tenantUrl: REMOTE, presenterBots: presenterBots.slice(0, 1) });
  const [ostra, sales] = agents as [ShellAgent, ShellAgent];
  const base = { communityHost: " ACME.tavrin.test ", channelId: "c1", agents, messages: [], entryKind: "stream", channelType: "group" };

  test("two agents in a group: the bar shows the owner; one agent or a direct channel shows none", () => {
    const both = channelOwnership({ ...base, memberKeys: [OWN, TENANT_AGENT_PUBKEY, SALES], messages: [{ content: "@Sales Lead take this" }] });
    expect([both.agents.map((a) => a.id), both.owner?.id, both.owner?.source, both.showsBar]).toEqual([["zezi-voz", "bot-sales"], "bot-sales", "mention", true]);
    const one = channelOwnership({ ...base, memberKeys: [OWN, SALES] });
    expect([one.owner?.source, one.showsBar]).toEqual(["sole", false]);
    expect(channelOwnership({ ...base, memberKeys: [OWN, TENANT_AGENT_PUBKEY, SALES], channelType: "dm", entryKind: "person" }).showsBar).toBe(false);
  });

  test("the overrides are kept per host and channel; a blank host or channel keeps none", () => {
    setTurnOwnerOverride("Acme.Tavrin.Test", "c1", { ...sales, source: "derived" });
    expect(getTurnOwnerOverride(" acme.tavrin.test ", "c1")?.id).toBe("bot-sales");
    expect(getTurnOwnerOverride("other.tavrin.test", "c1")).toBeNull();
    setTurnOwnerOverride(" ", "c1", { ...ostra, source: "derived" });
    expect(getTurnOwnerOverride(" ", "c1")).toBeNull();
    expect(getTurnOwnerOverride("acme.tavrin.test", "")).toBeNull();
  });

  test("a send takes the draft's owner, stores it and tags it after the reply tags", async () => {
    const send = vi.fn(async () => undefined);
    const onWritten = vi.fn();
    const deps = { ...base, agents: [ostra, sales], send, onWritten };
    await sendWithTurnOwner(deps, "@Ostra summarise", [], { id: "m1", rootId: "r1" });
    expect(send).toHaveBeenCalledWith("c1", "@Ostra summarise", [], [
      ["e", "r1", "", "root"],
      ["e", "m1", "", "reply"],
      ["p", TENANT_AGENT_PUBKEY],
      ["agent-owner", TENANT_AGENT_PUBKEY],
    ]);
    expect(getTurnOwnerOverride(base.communityHost, "c1")).toMatchObject({ id: "zezi-voz", source: "mention" });
    expect(onWritten).toHaveBeenCalledTimes(1);
    // Without agents there is no owner and no tags at all.
    await sendWithTurnOwner({ ...deps, agents: [], channelId: "c2" }, "plain");
    expect(send).toHaveBeenLastCalledWith("c2", "plain", [], undefined);
  });

  test("hand-off: stored with source handoff, then the text with three tags; the next owner is that agent", async () => {
    const send = vi.fn(async () => undefined);
    setTurnOwnerOverride(base.communityHost, "c1", { ...ostra, source: "mention" });
    await handOffTurn({ communityHost: base.communityHost, channelId: "c1", send, onWritten: () => {} }, sales);
    expect(send).toHaveBeenCalledWith("c1", "Handed to Sales Lead.", [], [
      ["p", SALES],
      ["agent-owner", SALES],
      ["handoff", SALES],
    ]);
    const after = channelOwnership({ ...base, memberKeys: [OWN, TENANT_AGENT_PUBKEY, SALES] });
    expect([after.owner?.id, after.owner?.source]).toEqual(["bot-sales", "handoff"]);
  });

  test.each([
    ["a hand-off", (deps: Parameters<typeof sendWithTurnOwner>[0]) => handOffTurn(deps, sales)],
    ["a send naming an agent", (deps: Parameters<typeof sendWithTurnOwner>[0]) => sendWithTurnOwner(deps, "@Sales Lead over to you")],
  ])("%s the relay refuses leaves the stored owner and refreshes nothing", async (_, write) => {
    setTurnOwnerOverride(base.communityHost, "c1", { ...ostra, source: "mention" });
    const onWritten = vi.fn();
    const send = vi.fn(async () => Promise.reject(new Error("blocked: refused")));
    await expect(write({ ...base, agents: [ostra, sales], send, onWritten })).rejects.toThrow("blocked: refused");
    expect(getTurnOwnerOverride(base.communityHost, "c1")).toMatchObject({ id: "zezi-voz", source: "mention" });
    expect(onWritten).not.toHaveBeenCalled();
  });
});

describe("TurnOwnerBar", () => {
  const agents = shellAgents({ tenantUrl: REMOTE, presenterBots: presenterBots.slice(0, 1) });
  const owner = { ...(agents[0] as ShellAgent), source: "sole" as const };

  test("the chip names the owner; the menu offers the others, hands off and closes; Escape closes it", () => {
    const onHandOff = vi.fn();
    render(<TurnOwnerBar owner={owner} agents={agents} onHandOff={onHandOff} />);
    expect(screen.getByTestId("turn-owner-bar").getAttribute("data-owner")).toBe("zezi-voz");
    expect(screen.getByTestId("turn-owner-chip").textContent).toBe("Ostra owns this turn");
    fireEvent.click(screen.getByTestId("turn-owner-handoff"));
    expect(screen.queryByTestId("turn-owner-hand-to-zezi-voz")).toBeNull();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByTestId("turn-owner-handoff-menu")).toBeNull();
    fireEvent.click(screen.getByTestId("turn-owner-handoff"));
    expect(screen.getByTestId("turn-owner-hand-to-bot-sales").textContent).toBe("Hand to Sales Lead");
    fireEvent.click(screen.getByTestId("turn-owner-hand-to-bot-sales"));
    expect(onHandOff).toHaveBeenCalledWith(agents[1]);
    expect(screen.queryByTestId("turn-owner-handoff-menu")).toBeNull();
  });

  test("alone, the owner has no hand-off button", () => {
    render(<TurnOwnerBar owner={owner} agents={[owner]} onHandOff={() => {}} />);
    expect(screen.queryByTestId("turn-owner-handoff")).toBeNull();
  });
});
