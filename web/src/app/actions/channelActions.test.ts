import { describe, expect, test, vi } from "vitest";
import { readLocalChannels } from "../../chat/localChannels";
import { addMembers, createChannel, type AddMembersDeps, type CreateChannelDeps } from "./channelActions";

const ALICE = "a".repeat(64);
const BOB = "b".repeat(64);

/** The relay's member join: refuses the keys it is told to, counts the rest. */
function joinRefusing(refusals: Record<string, string> = {}) {
  const joined: string[] = [];
  const join = vi.fn((channelId: string, key: string) => {
    const refusal = refusals[key];
    if (refusal) return Promise.reject(new Error(refusal));
    joined.push(`${channelId}:${key.slice(0, 1)}`);
    return Promise.resolve();
  });
  return { join, joined };
}

function createDeps(change: Partial<CreateChannelDeps> = {}) {
  const log: string[] = [];
  const deps: CreateChannelDeps = {
    connected: true,
    createRelayChannel: (name, visibility) => Promise.resolve(`relay-${name}-${visibility}`),
    joinMember: joinRefusing().join,
    setCreating: (flag) => log.push(`creating ${flag}`),
    bumpRefresh: () => log.push("bump"),
    closeDialog: () => log.push("close"),
    openChannel: (id) => log.push(`open ${id}`),
    setConversationError: (text) => log.push(`error ${text}`),
    ...change,
  };
  return { deps, log };
}

describe("createChannel", () => {
  test("connected: the relay's channel with its invitees, then opened with the banner cleared", async () => {
    const { join, joined } = joinRefusing();
    const { deps, log } = createDeps({ joinMember: join });
    await createChannel("launch", "private", [ALICE, BOB], deps);
    expect(joined).toEqual(["relay-launch-private:a", "relay-launch-private:b"]);
    expect(log).toEqual(["creating true", "bump", "close", "open relay-launch-private", "error null", "creating false"]);
  });

  test("an invitee refused: the channel is still made and opened, the refusal in the banner", async () => {
    const { deps, log } = createDeps({ joinMember: joinRefusing({ [BOB]: "restricted: not yours" }).join });
    await createChannel("launch", "open", [ALICE, BOB], deps);
    expect(log).toEqual([
      "creating true",
      "bump",
      "close",
      "open relay-launch-open",
      "error You do not have permission to add members to this channel.",
      "creating false",
    ]);
  });

  test("disconnected: a local channel of this community, opened on its local- route", async () => {
    const createRelayChannel = vi.fn();
    const { deps, log } = createDeps({ connected: false, createRelayChannel });
    await createChannel("Launch Week", "open", [], deps);
    const [made] = readLocalChannels();
    expect(made?.id).toMatch(/^local-launch-week-\d+$/);
    expect(log).toEqual(["creating true", "bump", "close", `open ${made?.id}`, "error null", "creating false"]);
    expect(createRelayChannel).not.toHaveBeenCalled();
  });

  test.each<[string, unknown, string]>([
    ["its text", new Error("blocked: too many channels"), "blocked: too many channels"],
    ["the fallback", new Error(""), "Could not create channel"],
  ])("a failure shows %s, keeps the dialog open and ends creating", async (_, failure, text) => {
    const { deps, log } = createDeps({ createRelayChannel: () => Promise.reject(failure) });
    await createChannel("launch", "open", [ALICE], deps);
    expect(log).toEqual(["creating true", `error ${text}`, "creating false"]);
  });
});

function addDeps(change: Partial<AddMembersDeps> = {}) {
  const log: string[] = [];
  const deps: AddMembersDeps = {
    connected: true,
    relayChannelId: "relay-7",
    joinMember: joinRefusing().join,
    setAdding: (flag) => log.push(`adding ${flag}`),
    setError: (text) => log.push(`error ${text}`),
    bumpRefresh: () => log.push("bump"),
    closeDialog: () => log.push("close"),
    ...change,
  };
  return { deps, log };
}

describe("addMembers", () => {
  test("the keys go to the conversation's relay channel, then the dialog closes", async () => {
    const { join, joined } = joinRefusing();
    const { deps, log } = addDeps({ joinMember: join });
    await addMembers("seed-launch", [ALICE], deps);
    expect(joined).toEqual(["relay-7:a"]);
    expect(log).toEqual(["adding true", "error null", "bump", "close", "adding false"]);
  });

  test("without a relay id the conversation's own id is the channel", async () => {
    const { join, joined } = joinRefusing();
    await addMembers("general", [BOB], addDeps({ joinMember: join, relayChannelId: null }).deps);
    expect(joined).toEqual(["general:b"]);
  });

  test("a refusal after one was added: the text stays in the open dialog, the lists refresh", async () => {
    const { deps, log } = addDeps({ joinMember: joinRefusing({ [BOB]: "only admins may add" }).join });
    await addMembers("general", [ALICE, BOB], deps);
    expect(log).toEqual(["adding true", "error null", "bump", "error Only a channel admin can add members to this channel.", "adding false"]);
  });

  test("disconnected: the dialog says to connect and nothing is asked", async () => {
    const join = vi.fn();
    const { deps, log } = addDeps({ connected: false, joinMember: join });
    await addMembers("general", [ALICE], deps);
    expect(log).toEqual(["error Connect to community chat to add members."]);
    expect(join).not.toHaveBeenCalled();
  });
});
