import { describe, expect, test } from "vitest";
import {
  agentTurnsToRows,
  aggregateReactions,
  applyReactionToggles,
  buildChatRows,
  findOwnReaction,
  findOwnReactions,
  initialsOf,
  isSentMessageId,
  startsNewMessageGroup,
  toMillis,
  toolDisplayName,
  toolStepStatus,
  toolStepSummary,
  transcriptToChatRows,
  transcriptToolSteps,
  UNREADABLE_MESSAGE_TEXT,
  type ReactionSummary,
  type TranscriptEntry,
} from "./chatRows";
import type { RelayMessage, RelayReaction } from "./events";
import { THUMBS_UP } from "./channels";

const ME = "a".repeat(64);
const BOB = "b".repeat(64);
const CAROL = "c".repeat(64);
const HASH = "d".repeat(64);

const labels: Record<string, string> = { [ME]: "Me Myself", [BOB]: "Bob", [CAROL]: "carol" };
const label = (key: string) => labels[key.toLowerCase()] ?? "";

function msg(id: string, over: Partial<RelayMessage> = {}): RelayMessage {
  return { id, channelId: "general", pubkey: BOB, content: `text of ${id}`, createdAt: 1_700_000_000, tags: [["h", "general"]], ...over };
}

function reaction(id: string, pubkey: string, content: string, targetEventId = "m1"): RelayReaction {
  return { id, channelId: "general", pubkey, content, createdAt: 1, targetEventId };
}

describe("buildChatRows", () => {
  test("a member's own message is on the self side whatever the case of the key; times become milliseconds", () => {
    const rows = buildChatRows([msg("m1", { pubkey: ME.toUpperCase() }), msg("m2")], ME, label);
    expect(rows.map((r) => [r.align, r.authorLabel, r.avatarInitials, r.createdAt, r.rootId])).toEqual([
      ["self", "Me Myself", "MM", 1_700_000_000_000, "m1"],
      ["other", "Bob", "BO", 1_700_000_000_000, "m2"],
    ]);
    expect(rows[0]?.authorId).toBe(ME.toUpperCase());
    // Without an own key nothing is the member's.
    expect(buildChatRows([msg("m1", { pubkey: ME })], undefined, label)[0]?.align).toBe("other");
  });

  test("reply targets: marked reply first, then an unmarked e; root and mention are no targets", () => {
    const quoted = msg("q", { pubkey: CAROL, content: `  line one\n\n  line   two ${"x".repeat(200)}` });
    const cases: Array<[string, string[][], unknown]> = [
      ["marked reply", [["e", "r", "", "root"], ["e", "q", "", "reply"]], { id: "q", authorLabel: "carol", pubkey: CAROL }],
      ["unmarked e", [["e", "r", "", "root"], ["e", "q"]], { id: "q", authorLabel: "carol" }],
      ["not loaded", [["e", "gone", "", "reply"]], { id: "gone", authorLabel: "message", text: "" }],
      ["mention only", [["e", "q", "", "mention"]], undefined],
      ["root only", [["e", "r", "", "root"]], undefined],
    ];
    for (const [name, tags, expected] of cases) {
      const [, row] = buildChatRows([quoted, msg("m", { tags: [["h", "general"], ...tags] })], ME, label);
      if (expected === undefined) expect(row?.replyTo, name).toBeUndefined();
      else expect(row?.replyTo, name).toMatchObject(expected as object);
    }
    const [, row] = buildChatRows([quoted, msg("m", { tags: [["e", "q", "", "reply"], ["e", "r", "", "root"]] })], ME, label);
    // The quote is the shown text with white space collapsed, cut to 139 characters and "…".
    expect(row?.replyTo?.text).toHaveLength(140);
    expect(row?.replyTo?.text.startsWith("line one line two xxx")).toBe(true);
    expect(row?.replyTo?.text.endsWith("x…")).toBe(true);
    expect(row?.rootId).toBe("r");
  });

  test("a reply quotes the shown text of the message it answers, wherever that message stands", () => {
    const url = `http://x/media/${HASH}.png`;
    const replyTo = (id: string) => ({ tags: [["e", id, "", "reply"]] });
    const rows = buildChatRows(
      [
        msg("a", { ...replyTo("c") }),
        msg("b", { ...replyTo("b"), content: " to myself " }),
        msg("c", { content: `later\n![image](${url})`, tags: [["imeta", `url ${url}`, `x ${HASH}`]] }),
        msg("d", { ...replyTo("e") }),
        msg("e", { unreadable: true }),
        msg("f", { ...replyTo("c") }),
      ],
      ME,
      label,
    );
    expect(rows.map((r) => r.replyTo?.text)).toEqual(["later", "to myself", undefined, UNREADABLE_MESSAGE_TEXT, undefined, "later"]);
    // Rows keep one key order, whichever fields they have.
    expect(Object.keys(rows[0] as object)).toEqual(["id", "align", "authorLabel", "avatarInitials", "text", "rootId", "authorId", "createdAt", "replyTo"]);
    expect(Object.keys(buildChatRows([msg("m", { pubkey: 7 as unknown as string, createdAt: 0 })], ME, label)[0] as object)).toEqual([
      "id",
      "align",
      "authorLabel",
      "avatarInitials",
      "text",
      "rootId",
    ]);
  });

  test("attachment lines leave the text, the attachments come from the imeta tags", () => {
    const url = `http://127.0.0.1:3000/media/${HASH}.png`;
    const rows = buildChatRows(
      [msg("m1", { content: `look\n![image](${url})`, tags: [["h", "g"], ["imeta", `url ${url}`, "m image/png", `x ${HASH}`]] }), msg("m2")],
      ME,
      label,
    );
    expect(rows[0]).toMatchObject({ text: "look", attachments: [{ url, sha256: HASH, type: "image/png" }] });
    expect(rows[1]?.attachments).toBeUndefined();
  });

  test("an unreadable message shows the placeholder text, no attachments, and keeps its reactions", () => {
    const url = `http://x/media/${HASH}.png`;
    const withMedia = { tags: [["imeta", `url ${url}`, `x ${HASH}`]] };
    const cases: Array<[string, Partial<RelayMessage>]> = [
      ["marked", { unreadable: true, ...withMedia }],
      ["content not text", { content: 42 as unknown as string, ...withMedia }],
      ["tags not a list", { tags: "h" as unknown as string[][] }],
    ];
    for (const [name, over] of cases) {
      const [row] = buildChatRows([msg("m1", over)], ME, label, [reaction("r1", BOB, "+")]);
      expect(row, name).toMatchObject({ text: UNREADABLE_MESSAGE_TEXT, unreadable: true, reactions: [{ content: "+", count: 1 }] });
      expect(row?.attachments, name).toBeUndefined();
    }
    expect(buildChatRows([msg("m1")], ME, label)[0]?.unreadable).toBeUndefined();
  });

  test("rows of a repeated id each show its reactions; a reply quotes its first message; other reactions count nowhere", () => {
    const rows = buildChatRows(
      [msg("m0"), msg("m1", { content: "first" }), msg("m2", { tags: [["e", "m1", "", "reply"]] }), msg("m1", { content: "again" })],
      ME,
      label,
      [reaction("r1", BOB, "+"), reaction("r2", CAROL, "🎉"), reaction("r3", CAROL, "+", "elsewhere"), reaction("r4", ME, "+", "m0")],
    );
    expect(rows.map((r) => r.reactions?.map((s) => `${s.content}${s.count}${s.reacted ? "!" : ""}`))).toEqual([["+1!"], ["+1", "🎉1"], undefined, ["+1", "🎉1"]]);
    expect(rows[2]?.replyTo?.text).toBe("first");
  });

  test("a label with no initials shows the dot", () => {
    expect(buildChatRows([msg("m1", { pubkey: "f".repeat(64) })], ME, label)[0]?.avatarInitials).toBe("·");
  });
});

describe("reactions", () => {
  test("two likes and a thumbs-up by three people are one like with count 3; the member's own is marked", () => {
    const map = aggregateReactions(
      [reaction("r1", BOB, "+"), reaction("r2", CAROL, ""), reaction("r3", ME.toUpperCase(), THUMBS_UP), reaction("r4", BOB, "🔥")],
      ME,
    );
    expect(map.get("m1")).toEqual([
      { content: "+", count: 3, reacted: true, eventId: "r3" },
      { content: "🔥", count: 1, reacted: false },
    ]);
  });

  test("a count is of people: the same author twice with one emoji counts once, the later own event is kept", () => {
    const map = aggregateReactions(
      [
        reaction("r1", ME, "+"),
        reaction("r2", ME, THUMBS_UP),
        reaction("r3", BOB, "+"),
        reaction("r4", BOB.toUpperCase(), "+"),
        reaction("x", BOB, "+", ""),
        // On the message's second and third emojis too.
        reaction("r5", BOB, "🔥"),
        reaction("r6", CAROL, "🎉"),
        reaction("r7", BOB.toUpperCase(), "🔥"),
        reaction("r8", CAROL, "🔥"),
        reaction("r9", CAROL, "🎉"),
      ],
      ME,
    );
    expect(map.get("m1")).toEqual([
      { content: "+", count: 2, reacted: true, eventId: "r2" },
      { content: "🔥", count: 2, reacted: false },
      { content: "🎉", count: 1, reacted: false },
    ]);
    expect([...map.keys()]).toEqual(["m1"]);
  });

  test("a message many people react to still counts each of them once, on each of its emojis", () => {
    const people = Array.from({ length: 40 }, (_, i) => i.toString(16).padStart(64, "0"));
    const all = [...people, ...people.map((key) => key.toUpperCase())].flatMap((key, i) => [reaction(`r${i}`, key, "+"), reaction(`f${i}`, key, "🔥")]);
    expect(aggregateReactions(all, people[0]).get("m1")).toEqual([
      { content: "+", count: 40, reacted: true, eventId: "r40" },
      { content: "🔥", count: 40, reacted: true, eventId: "f40" },
    ]);
  });

  test("findOwnReactions gives every own reaction of the emoji on the message, so a withdrawal clears them all", () => {
    const all = [reaction("r1", ME, "+"), reaction("r2", BOB, "+"), reaction("r3", ME, THUMBS_UP), reaction("r4", ME, "🔥"), reaction("r5", ME, "+", "m2")];
    expect(findOwnReactions(all, "m1", ME.toUpperCase(), THUMBS_UP).map((r) => r.id)).toEqual(["r1", "r3"]);
    expect(findOwnReaction(all, "m1", ME)?.id).toBe("r1");
    expect(findOwnReaction(all, "m1", ME, "🔥")?.id).toBe("r4");
    expect(findOwnReaction(all, "m1", undefined)).toBeUndefined();
    // Deleting what findOwnReactions found leaves the member out of the summary.
    const ids = new Set(findOwnReactions(all, "m1", ME).map((r) => r.id));
    expect(aggregateReactions(all.filter((r) => !ids.has(r.id)), ME).get("m1")?.[0]).toEqual({ content: "+", count: 1, reacted: false });
  });

  const like = (count: number, reacted: boolean, eventId?: string): ReactionSummary =>
    eventId ? { content: "+", count, reacted, eventId } : { content: "+", count, reacted };
  const fire: ReactionSummary = { content: "🔥", count: 2, reacted: false };

  test.each<[string, ReactionSummary[] | undefined, Record<string, boolean> | Map<string, boolean>, ReactionSummary[] | undefined]>([
    ["on, already reacted: count kept, moved first", [fire, like(2, true, "e1")], { [THUMBS_UP]: true }, [like(2, true, "e1"), fire]],
    ["on, not reacted: one more", [like(2, false)], { "+": true }, [like(3, true)]],
    ["on, no summary yet", undefined, { "🎉": true }, [{ content: "🎉", count: 1, reacted: true }]],
    ["off, the last reaction: summary gone", [like(1, true, "e1")], { "+": false }, undefined],
    ["off, reacted among others", [fire, like(3, true, "e1")], { "+": false }, [like(2, false, "e1"), fire]],
    ["off, not reacted: count kept", [like(2, false)], { "+": false }, [like(2, false)]],
    ["off, no summary: others unchanged", [fire], { "+": false }, [fire]],
    ["in order, each put first", [like(1, false)], new Map([["+", true], ["🔥", true]]), [{ content: "🔥", count: 1, reacted: true }, like(2, true)]],
  ])("applyReactionToggles: %s", (_name, summaries, toggles, expected) => {
    expect(applyReactionToggles(summaries, toggles)).toEqual(expected);
  });

  test("applyReactionToggles without toggles gives the summaries as they are", () => {
    const summaries = [like(1, false)];
    expect(applyReactionToggles(summaries, {})).toBe(summaries);
    expect(applyReactionToggles(undefined, undefined)).toBeUndefined();
  });
});

describe("grouping, times, initials, ids", () => {
  test.each([
    [null, 1_000, true],
    [{ createdAt: 1_000 }, 1_000 + 300_000, false],
    [{ createdAt: 1_000 }, 1_000 + 300_001, true],
    [{}, 1_000, false],
    [{ createdAt: 1_000 }, undefined, false],
  ])("startsNewMessageGroup(%o, %s) is %s", (previous, at, expected) => {
    // Times below 10^12 are seconds: use milliseconds here.
    const ms = (t: number | undefined) => (t === undefined ? undefined : 1_700_000_000_000 + t);
    const prev = previous && "createdAt" in previous ? { createdAt: ms(previous.createdAt) } : previous;
    expect(startsNewMessageGroup(prev, { createdAt: ms(at) })).toBe(expected);
  });

  test.each([
    [undefined, undefined],
    [0, undefined],
    [-5, undefined],
    [Number.NaN, undefined],
    [Infinity, undefined],
    [1_700_000_000, 1_700_000_000_000],
    [1_700_000_000_123, 1_700_000_000_123],
  ])("toMillis(%s) = %s", (t, expected) => {
    expect(toMillis(t)).toBe(expected);
  });

  test.each([
    ["alice", "AL"],
    ["  grace  brewster hopper ", "GB"],
    ["   ", ""],
    [undefined, ""],
    ["émile zola", "ÉZ"],
    ["😀x", "😀X"],
  ])("initialsOf(%o) = %o", (name, expected) => {
    expect(initialsOf(name)).toBe(expected);
  });

  test("isSentMessageId", () => {
    expect([isSentMessageId("abc"), isSentMessageId(""), isSentMessageId("pending:1"), isSentMessageId(undefined)]).toEqual([true, false, false, false]);
  });
});

describe("tool steps", () => {
  test.each([
    ["send_dm_tool", "Send DM"],
    ["gmail.search", "Gmail Search"],
    ["calendar_get_event", "Get calendar event"],
    ["fetch-URL.api_id", "Fetch URL API ID"],
    ["  BROWSER__open  ", "Browser Open"],
    ["tool", "Tool"],
    ["Tool_TOOL", "Tool"],
    ["", "Tool"],
    ["__", "Tool"],
  ])("toolDisplayName(%o) = %o", (name, expected) => {
    expect(toolDisplayName(name)).toBe(expected);
  });

  const long = "word ".repeat(40).trim();
  test.each<[string, boolean | undefined, string | undefined]>([
    ["", false, "Failed"],
    ["  ", undefined, undefined],
    ["TOOL=search q=x", true, undefined],
    ["ran TOOL=search", true, undefined],
    ['{"items":[1]}', true, "1 result"],
    ['{"events":[1,2]}', true, "2 events"],
    ['{"messages":[]}', true, "0 messages"],
    ['{"error":"  no   access ","items":[1]}', true, "no access"],
    ['{"content":"", "summary":"sum  up"}', true, "sum up"],
    ['{"ok":1}', false, "Failed"],
    ['{"ok":1}', true, "Done"],
    ["[1,2]", true, "Done"],
    ["{broken", false, "Failed"],
    ["  plain\n\ttext  ", true, "plain text"],
  ])("toolStepSummary(%o, %s) = %o", (text, ok, expected) => {
    expect(toolStepSummary(text, ok)).toBe(expected);
  });

  test("a long summary is cut to 87 characters and an ellipsis; a long TOOL= text is summarised", () => {
    const text = "a".repeat(200);
    expect(toolStepSummary(text, true)).toBe(`${"a".repeat(87)}…`);
    expect(toolStepSummary(long, true)).toBe(`${long.slice(0, 87).trimEnd()}…`);
    expect(toolStepSummary(`TOOL=x ${"y".repeat(90)}`, true)).toMatch(/^TOOL=x y+…$/);
  });

  test("toolStepStatus", () => {
    expect([toolStepStatus({ status: "running", ok: false }), toolStepStatus({ ok: false }), toolStepStatus({})]).toEqual(["running", "fail", "done"]);
  });

  const entries: TranscriptEntry[] = [
    { id: "u1", kind: "text", role: "user", text: "open the page" },
    { id: "a1", kind: "activity", text: '{"items":[1,2]}', tool: { name: "browser_open", ok: true } },
    { id: "a2", kind: "activity", text: "", tool: { name: "gmail_search_messages", ok: false, error: "quota" } },
    { id: "s1", kind: "screen", text: "  data:image/png;base64,AAAA " },
    { id: "x", kind: "status", text: "ignored" },
    { id: "b1", kind: "text", role: "assistant", text: "done" },
    { id: "a3", kind: "activity", text: "thinking" },
  ];

  test("transcriptToChatRows: steps and the screenshot go with the agent's next text, then start afresh", () => {
    expect(transcriptToChatRows(entries, "Ostra", "Me")).toEqual([
      { id: "u1", align: "self", authorLabel: "Me", avatarInitials: "ME", text: "open the page" },
      {
        id: "b1",
        align: "other",
        authorLabel: "Ostra",
        avatarInitials: "OS",
        text: "done",
        steps: [
          { id: "a1", name: "browser_open", label: "Browser Open", detail: "2 results", ok: true, status: "done" },
          { id: "a2", name: "gmail_search_messages", label: "Search Gmail", detail: "quota", ok: false, status: "fail" },
        ],
        embed: { kind: "image", src: "data:image/png;base64,AAAA", title: "Screenshot" },
      },
    ]);
  });

  test("transcriptToolSteps: the steps after the agent's last text, running while without outcome", () => {
    expect(transcriptToolSteps(entries)).toEqual([{ id: "a3", name: "thinking", label: "Thinking", detail: "thinking", status: "running" }]);
    expect(transcriptToolSteps(entries.slice(0, 6))).toBeUndefined();
    expect(transcriptToolSteps([{ id: "a", kind: "activity" }])?.[0]).toMatchObject({ name: "step", label: "Step" });
  });

  test("agentTurnsToRows: sides by role, times in milliseconds, bot steps labelled", () => {
    const rows = agentTurnsToRows(
      [
        { id: "t1", role: "user", kind: "text", text: "hi", at: 1_700_000_000, reactions: [{ content: "+", count: 1, reacted: true }] },
        { id: "t2", role: "bot", kind: "text", text: "hello", at: 1_700_000_001_000, replyTo: { id: "t1", authorLabel: "Me", text: "hi" }, steps: [{ id: "s", name: "send_dm", ok: false }] },
        { id: "t3", role: "user", text: "x", steps: [{ id: "s", name: "n" }] },
      ],
      "Ostra",
      "Me",
    );
    expect(rows[0]).toEqual({ id: "t1", align: "self", authorLabel: "Me", avatarInitials: "ME", text: "hi", createdAt: 1_700_000_000_000, reactions: [{ content: "+", count: 1, reacted: true }] });
    expect(rows[1]).toMatchObject({ align: "other", authorLabel: "Ostra", createdAt: 1_700_000_001_000, replyTo: { id: "t1" }, steps: [{ id: "s", name: "send_dm", ok: false, label: "Send DM", status: "fail" }] });
    expect(rows[2]?.steps).toBeUndefined();
  });
});
