import { describe, expect, test } from "vitest";
import { inviteEntryText, isEmailAddress, messageRecipient, newBotEnter, newBotName, offersInvite } from "./newConversation";

describe("isEmailAddress", () => {
  test.each<[string, boolean]>([
    ["cy@ex.com", true],
    ["  cy.lee+x@mail.ex.co  ", true],
    ["cy@ex", false],
    ["cy@@ex.com", false],
    ["c y@ex.com", false],
    ["cy@ex.com@ex.com", false],
    ["@ex.com", false],
    ["cy@.com", false],
    ["cy@ex.", false],
    ["Cy Lee", false],
    ["", false],
  ])("%j → %s", (text, expected) => {
    expect(isEmailAddress(text)).toBe(expected);
  });
});

describe("the new-message screen's rules", () => {
  const ana = { id: "a", label: "Ana" };
  const anabel = { id: "b", label: "Anabel" };

  test.each<[string, Parameters<typeof offersInvite>[0], boolean]>([
    ["an admin typing a new name", { role: "admin", chosen: false, suggestions: [anabel], text: "Ana" }, true],
    ["a builder with nothing typed", { role: "builder", chosen: false, suggestions: [ana, anabel], text: "" }, true],
    ["a suggestion named exactly, in any case", { role: "admin", chosen: false, suggestions: [ana, anabel], text: " ana " }, false],
    ["a person chosen", { role: "admin", chosen: true, suggestions: [], text: "Ana" }, false],
    ["sales may not invite", { role: "sales", chosen: false, suggestions: [], text: "x" }, false],
    ["no role", { role: null, chosen: false, suggestions: [], text: "x" }, false],
  ])("invite offered: %s", (_, offer, expected) => {
    expect(offersInvite(offer)).toBe(expected);
  });

  test.each([
    ["", "Invite new user"],
    ["  Cy Lee ", "Invite new user: Cy Lee"],
    ["cy@ex.com", "Invite new user"],
  ])("the invite entry for %j reads %j", (text, expected) => {
    expect(inviteEntryText(text)).toBe(expected);
  });

  test.each<[string, typeof ana | null, (typeof ana)[], string, typeof ana | null]>([
    ["the chosen person", anabel, [ana, anabel], "hi", anabel],
    ["the only suggestion left", null, [ana], "hi", ana],
    ["two suggestions and nobody chosen", null, [ana, anabel], "hi", null],
    ["a blank message", ana, [ana], "  ", null],
  ])("Send goes to %s", (_, chosen, suggestions, message, expected) => {
    expect(messageRecipient(chosen, suggestions, message)).toBe(expected);
  });
});

describe("Enter on the new-bot screen", () => {
  const scout = { id: "scout", label: "Scout" };
  const scoutTwo = { id: "scout-2", label: "Scout Two" };
  test.each<[string, typeof scout | null, (typeof scout)[], string, ReturnType<typeof newBotEnter>]>([
    ["opens the chosen bot", scoutTwo, [scout, scoutTwo], "sc", { open: scoutTwo }],
    ["opens the only suggestion", null, [scoutTwo], "two", { open: scoutTwo }],
    ["opens the bot named exactly, in any case, among several", null, [scout, scoutTwo], "SCOUT", { open: scout }],
    ["creates for a name no bot has", null, [], "Ledger", { create: true }],
    ["creates for several partial matches", null, [scout, scoutTwo], "sco", { create: true }],
  ])("%s", (_, chosen, suggestions, text, expected) => {
    expect(newBotEnter(chosen, suggestions, text)).toEqual(expected);
  });

  test("an empty name is New Bot", () => {
    expect([newBotName("  "), newBotName(" Ledger ")]).toEqual(["New Bot", "Ledger"]);
  });

  test("a blank text with a bot called New Bot opens it", () => {
    expect(newBotEnter(null, [scout, { id: "nb", label: "new bot" }], "")).toEqual({ open: { id: "nb", label: "new bot" } });
  });
});
