import { describe, expect, test } from "vitest";
import { boardParticipants, syncPeersToParticipants } from "./participants";

const ME = "ab".repeat(32);
const PEER = "cd".repeat(32);

describe("boardParticipants", () => {
  test("the member first and marked, ids lower-cased, colours in turn", () => {
    expect(boardParticipants(["Ana", "Ben", "Cy", "Dee", "Eve"])).toEqual([
      { id: "ana", displayName: "Ana", color: "#635ee7", self: true },
      { id: "ben", displayName: "Ben", color: "#0d9488", self: false },
      { id: "cy", displayName: "Cy", color: "#ea580c", self: false },
      { id: "dee", displayName: "Dee", color: "#0284c7", self: false },
      { id: "eve", displayName: "Eve", color: "#635ee7", self: false },
    ]);
  });
});

describe("syncPeersToParticipants", () => {
  test("no peers: none, so the default presence stays", () => {
    expect(syncPeersToParticipants([], ME, "Ana")).toEqual([]);
  });

  test("the kit's collaborators leave the member out: the member comes first, the peer by the key of its user record", () => {
    const peers = [{ userId: `user:${PEER.toUpperCase()}`, userName: "Ben", color: "#123456" }];
    expect(syncPeersToParticipants(peers, ME.toUpperCase(), "Ana")).toEqual([
      { id: ME, displayName: "Ana", color: "#635ee7", self: true },
      { id: PEER, displayName: "Ben", color: "#123456", self: false },
    ]);
  });

  test("the member reported by the kit, and a peer with two tabs, show once", () => {
    const peers = [{ userId: `user:${ME}`, userName: "Ana" }, { userId: `user:${PEER}`, userName: "Ben" }, { userId: `user:${PEER}`, userName: "Ben" }];
    expect(syncPeersToParticipants(peers, ME, "Ana").map((p) => [p.id, p.self])).toEqual([
      [ME, true],
      [PEER, false],
    ]);
  });

  test.each([
    ["the id when there is no user id", { id: "Peer-A", name: "Cy" }, { id: "peer-a", displayName: "Cy" }],
    ["the user name as id", { userName: "Dee" }, { id: "dee", displayName: "Dee" }],
    ["the position when nothing names it", { userId: " ", color: "" }, { id: "peer-0", displayName: "peer-0", color: "#0d9488" }],
  ])("a peer named by %s", (_, peer, expected) => {
    expect(syncPeersToParticipants([peer], ME, "Ana")[1]).toMatchObject({ ...expected, self: false });
  });

  test("an empty display name of the member reads as Member", () => {
    expect(syncPeersToParticipants([{ userId: `user:${PEER}` }], ME, " ")[0]?.displayName).toBe("Member");
  });
});
