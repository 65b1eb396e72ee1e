import { describe, expect, it } from "vitest";
import type { MediaAttachment } from "./events";
import {
  buildMessageContent,
  createChannelTags,
  localChannelRecord,
  memberTags,
  mergeChannelRecord,
  parseImetaTags,
  parseMessageAttachments,
  replyTags,
  stripAttachmentLines,
  stripTrailingAttachmentLines,
} from "./tags";

const HASH = "ab".repeat(32);

const photo: MediaAttachment = { url: "https://media.io/p/1.png", sha256: HASH, type: "image/png", size: 2048, filename: "cat.png", dim: "640x480" };
const clip: MediaAttachment = { url: "https://media.io/v/2", sha256: HASH.toUpperCase(), type: "video/mp4", size: 0 };
const report: MediaAttachment = { url: "https://media.io/f/3", sha256: HASH, type: "application/pdf", size: 10, filename: "Q[1]\\draft.pdf" };
const unhashed: MediaAttachment = { url: "https://media.io/f/notes.txt?sig=1", sha256: "", type: "text/plain", size: 5 };
const namedPhoto: MediaAttachment = { url: "https://media.io/raw/4", sha256: "", type: "application/octet-stream", size: 0, filename: "IMG.JPEG" };

describe("channel and member tags", () => {
  it("create a channel with about only when it has one", () => {
    expect(createChannelTags("c1", "General")).toEqual([["h", "c1"], ["name", "General"], ["visibility", "open"]]);
    expect(createChannelTags("c1", "Ops", "", "private")).toEqual([["h", "c1"], ["name", "Ops"], ["visibility", "private"]]);
    expect(createChannelTags("c1", "Ops", "Ops talk", "private")).toEqual([
      ["h", "c1"], ["name", "Ops"], ["visibility", "private"], ["about", "Ops talk"],
    ]);
  });

  it("add a member with a lower-case key and a role", () => {
    expect(memberTags("c1", "ABC")).toEqual([["h", "c1"], ["p", "abc"], ["role", "member"]]);
    expect(memberTags("c1", "abc", "owner")).toEqual([["h", "c1"], ["p", "abc"], ["role", "owner"]]);
  });
});

describe("replyTags", () => {
  it.each<[string, Parameters<typeof replyTags>[0], string[][]]>([
    ["a top-level message with its author", { id: "m1", pubkey: "pk" }, [["e", "m1", "", "root"], ["e", "m1", "", "reply"], ["p", "pk"]]],
    ["a reply in a thread", { id: "m2", rootId: " m1 ", pubkey: "pk" }, [["e", "m1", "", "root"], ["e", "m2", "", "reply"], ["p", "pk"]]],
    ["a blank root and no author", { id: "m3", rootId: "  ", pubkey: " " }, [["e", "m3", "", "root"], ["e", "m3", "", "reply"]]],
    ["written into a thread, answering no one message", { id: "m1", rootId: "m1", pubkey: "pk", threadOnly: true }, [["e", "m1", "", "root"], ["p", "pk"]]],
  ])("%s", (_name, message, expected) => {
    expect(replyTags(message)).toEqual(expected);
  });
});

describe("message content with attachments", () => {
  it("writes one line per attachment and an imeta tag per known hash", () => {
    const built = buildMessageContent("Look", [photo, clip, report, unhashed, namedPhoto]);
    expect(built.content).toBe(
      [
        "Look",
        "![image](https://media.io/p/1.png)",
        "![video](https://media.io/v/2)",
        "[Q\\[1\\]\\\\draft.pdf](https://media.io/f/3)",
        "[notes.txt](https://media.io/f/notes.txt?sig=1)",
        "![image](https://media.io/raw/4)",
      ].join("\n"),
    );
    expect(built.mediaTags).toEqual([
      ["imeta", `url ${photo.url}`, "m image/png", `x ${HASH}`, "size 2048", "dim 640x480", "filename cat.png"],
      ["imeta", `url ${clip.url}`, "m video/mp4", `x ${HASH.toUpperCase()}`],
      ["imeta", `url ${report.url}`, "m application/pdf", `x ${HASH}`, "size 10", `filename ${report.filename}`],
    ]);
  });

  it.each<[string, MediaAttachment, string]>([
    ["the last URL segment", { url: "https://m.io/a/b/c.zip", sha256: "", type: "application/zip", size: 0 }, "[c.zip](https://m.io/a/b/c.zip)"],
    ["file when the URL has no segment", { url: "https://m.io/", sha256: "", type: "application/zip", size: 0 }, "[file](https://m.io/)"],
    ["a text that is no URL", { url: "blob/x?y", sha256: "", type: "text/plain", size: 0 }, "[x](blob/x?y)"],
  ])("names a file without a name by %s", (_name, attachment, line) => {
    expect(buildMessageContent("", [attachment])).toEqual({ content: `\n${line}` });
  });

  it("leaves the text alone and adds no tags without attachments", () => {
    expect(buildMessageContent("just text")).toEqual({ content: "just text" });
  });

  it("reads back what it wrote, and strips the lines again", () => {
    const attachments = [photo, clip, report];
    const built = buildMessageContent("Look at these\n", attachments);
    const message = { tags: [["h", "room"], ...(built.mediaTags ?? [])] };
    expect(parseMessageAttachments(message)).toEqual(attachments);
    expect(stripAttachmentLines(built.content, attachments)).toBe("Look at these");
  });

  it("reads imeta fields in any order, with defaults, skipping tags without a URL", () => {
    expect(
      parseImetaTags([
        ["imeta", "m image/gif", "size nope", "url https://m.io/1", "url https://m.io/ignored", "xtra 1"],
        ["imeta", "x abc", "m text/plain"],
        ["imeta", "url https://m.io/2", "size 12", "filename a b.txt", "dim 1x1", "x  "],
        ["e", "url https://m.io/3"],
      ]),
    ).toEqual([
      { url: "https://m.io/1", sha256: "", type: "image/gif", size: 0 },
      { url: "https://m.io/2", sha256: " ", type: "application/octet-stream", size: 12, filename: "a b.txt", dim: "1x1" },
    ]);
  });
});

describe("stripTrailingAttachmentLines", () => {
  const attachments = [photo, clip, report];

  it.each([
    ["media lines, spoilers, blanks and trailing blanks", `Hi\n![image](${photo.url})  \n\n||![video](${clip.url})||\n \n`, "Hi"],
    ["a file line whatever its label", `Hi\n[some label](${report.url})`, "Hi"],
    ["a trailing link that is no attachment stays, with what is above", `Hi\n![image](${photo.url})\n[docs](https://docs.io/x)\n![video](${clip.url})`, `Hi\n![image](${photo.url})\n[docs](https://docs.io/x)`],
    ["an attachment line above other text stays", `![image](${photo.url})\nHi`, `![image](${photo.url})\nHi`],
    ["a media line of another URL stays", `Hi\n![image](https://else.io/x.png)`, `Hi\n![image](https://else.io/x.png)`],
    ["a line with text after the link stays", `Hi\n![image](${photo.url}) nice`, `Hi\n![image](${photo.url}) nice`],
    ["only attachment lines", `![image](${photo.url})`, ""],
    ["trailing white space goes", "Hi  \n\n", "Hi"],
  ])("%s", (_name, content, expected) => {
    expect(stripTrailingAttachmentLines(content, attachments)).toBe(expected);
  });

  it("leaves the text unchanged without attachments", () => {
    expect(stripTrailingAttachmentLines(`Hi  \n![image](${photo.url})\n`, [])).toBe(`Hi  \n![image](${photo.url})\n`);
  });
});

describe("channel records", () => {
  it("makes the page's own channels groups", () => {
    expect(localChannelRecord("c1", "General", "Talk", "open")).toEqual({ id: "c1", name: "General", about: "Talk", visibility: "open", channelType: "group" });
    expect(localChannelRecord("c1", "General")).toEqual({ id: "c1", name: "General", channelType: "group" });
  });

  it("merges a new record over a known one, keeping what the new one lacks", () => {
    const known = { id: "c1", name: "Old", about: "Talk", visibility: "private", channelType: "group" } as const;
    expect(mergeChannelRecord(known, { id: "c1", name: "New" })).toEqual({ ...known, name: "New" });
    expect(mergeChannelRecord(known, { id: "c1", name: "New", about: "Other", visibility: "open", channelType: "dm" })).toEqual({
      id: "c1", name: "New", about: "Other", visibility: "open", channelType: "dm",
    });
    expect(mergeChannelRecord(undefined, { id: "c2", name: "X" })).toEqual({ id: "c2", name: "X" });
  });

  it("keeps the first maker known: a later record can neither drop nor replace it", () => {
    const mine = localChannelRecord("c1", "notes", undefined, "private", ` ${HASH.toUpperCase()} `);
    expect(mine.createdBy).toBe(HASH);
    expect(mergeChannelRecord(mine, { id: "c1", name: "notes", visibility: "private" }).createdBy).toBe(HASH);
    expect(mergeChannelRecord(mine, { id: "c1", name: "notes", createdBy: "f".repeat(64) }).createdBy).toBe(HASH);
    expect(mergeChannelRecord({ id: "c1", name: "notes" }, { id: "c1", name: "notes", createdBy: "f".repeat(64) }).createdBy).toBe("f".repeat(64));
  });
});
