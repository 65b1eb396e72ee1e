import { describe, expect, test } from "vitest";
import { parseBrainReply, parseCustomerFile, parseCustomerFileList, splitAccessDenied } from "./reply";

const TWO_BLOCKS = [
  "2 matching customer files",
  "",
  "Customer file · Ana Ruiz",
  "Id: c-101",
  "Source: crm",
  "Company: Acme",
  "Email: ana@acme.test",
  "Favourite colour: blue",
  "",
  "Called about renewal.",
  "Wants a quote.",
  "---",
  "Customer file · Ben Ode",
  "Id: c-202",
  "Last call: 2026-01-05",
].join("\n");

describe("parseBrainReply", () => {
  test("a count line and two blocks give two files and no prose", () => {
    expect(parseBrainReply(TWO_BLOCKS)).toEqual({
      files: [
        {
          displayName: "Ana Ruiz",
          contactId: "c-101",
          source: "crm",
          fields: [
            { label: "Company", value: "Acme" },
            { label: "Email", value: "ana@acme.test" },
          ],
          summary: "Favourite colour: blue\nCalled about renewal.\nWants a quote.",
        },
        { displayName: "Ben Ode", contactId: "c-202", fields: [{ label: "Last call", value: "2026-01-05" }] },
      ],
      leftover: "",
    });
  });

  test("line breaks written as CRLF read the same", () => {
    expect(parseBrainReply(TWO_BLOCKS.replace(/\n/g, "\r\n"))).toEqual(parseBrainReply(TWO_BLOCKS));
  });

  test("prose before the first block stays as the leftover", () => {
    const reply = parseBrainReply("Here is who I found:\n\nCustomer file · Ana\nId: c1");
    expect(reply.leftover).toBe("Here is who I found:");
    expect(reply.files.map((f) => f.contactId)).toEqual(["c1"]);
  });

  test.each([
    ["no block with an id", "1 matching customer files\nCustomer file · Ana\nCompany: Acme"],
    ["an id without white space after the colon", "Customer file · Ana\nId:c1"],
    ["a block without a name", "Customer file · \nId: c1"],
    ["no marker at all", "The renewal is due in March."],
  ])("%s: the whole text is prose", (_name, text) => {
    expect(parseBrainReply(text)).toEqual({ files: [], leftover: text });
  });

  test("a block without an id is skipped while its neighbour with one is kept", () => {
    const reply = parseBrainReply("Customer file · Ana\nCompany: Acme\n---\nCustomer file · Ben\nId: c2");
    expect(reply.files.map((f) => f.displayName)).toEqual(["Ben"]);
  });

  test("the list form: e-mail, then phone, then a plain detail; a summary line; prose after the empty line", () => {
    const text = [
      "Customer file:",
      "- Ana Ruiz (c-101, crm) · ana@acme.test · +1 555 0100 · prefers mornings",
      "- renewal due in March",
      "- Ben Ode (c-202, sheet)",
      "",
      "Both were active this month.",
    ].join("\n");
    expect(parseBrainReply(text)).toEqual({
      files: [
        {
          displayName: "Ana Ruiz",
          contactId: "c-101",
          source: "crm",
          fields: [
            { label: "Email", value: "ana@acme.test" },
            { label: "Phone", value: "+1 555 0100" },
            { label: "Detail", value: "prefers mornings" },
          ],
          summary: "renewal due in March",
        },
        { displayName: "Ben Ode", contactId: "c-202", source: "sheet", fields: [] },
      ],
      leftover: "Both were active this month.",
    });
  });

  test("a line that is no entry ends the list and starts the leftover", () => {
    const reply = parseCustomerFileList("  Customer file: - Ana (c1, crm)\nThat is all.\nBye");
    expect(reply).toEqual({ files: [{ displayName: "Ana", contactId: "c1", source: "crm", fields: [] }], leftover: "That is all.\nBye" });
  });

  test.each([
    ["the first line is no entry", "Customer file:\nnobody matched"],
    ["an entry with a blank id", "Customer file:\n- Ana ( , crm)"],
    ["text after the brackets that is no detail", "Customer file:\n- Ana (c1, crm) extra"],
  ])("the list form yields nothing when %s", (_name, text) => {
    expect(parseCustomerFileList(text)).toBeNull();
    expect(parseBrainReply(text).files).toEqual([]);
  });

  test("an access-denied first line is split off and kept beside the files", () => {
    const reply = parseBrainReply("Access denied for channels and DMs.\n\nCustomer file · Ana\nId: c1");
    expect(reply.denied).toBe("Access denied for channels and DMs.");
    expect(reply.files).toHaveLength(1);
  });

  test.each([
    ["no line break after it", "Access denied for DMs.", undefined, "Access denied for DMs."],
    ["not at the start", "Sorry. Access denied\nmore", undefined, "Sorry. Access denied\nmore"],
    ["several line breaks", "Access denied: dms\n\n\nWhat I can say: hi", "Access denied: dms", "What I can say: hi"],
  ])("splitAccessDenied with %s", (_name, text, denied, rest) => {
    expect(splitAccessDenied(text)).toEqual(denied === undefined ? { rest } : { denied, rest });
  });
});

describe("parseCustomerFile", () => {
  test("head lines end at the first empty line; later field-like lines are summary", () => {
    expect(parseCustomerFile("  Customer file · Ana  \nId:   c1  \nPhone: 555\n\nEmail: a@b.test\n\n")).toEqual({
      displayName: "Ana",
      contactId: "c1",
      fields: [{ label: "Phone", value: "555" }],
      summary: "Email: a@b.test",
    });
  });
});
