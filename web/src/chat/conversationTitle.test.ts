import { expect, test } from "vitest";
import { agentConversationTitle, conversationTitle, type TitledEntry } from "./conversationTitle";

const KEY = "c".repeat(64);

test.each<[string, TitledEntry | null, string | undefined, string]>([
  ["no entry, a live name", null, "  general ", "general"],
  ["no entry, nothing", null, undefined, "Inbox"],
  ["a stream", { name: "general", label: "general", kind: "stream" }, "", "#general"],
  ["a person", { name: KEY, label: "Ana", kind: "person" }, "", "Ana"],
  ["a DM takes the live name", { name: "dm", label: "Ana", kind: "person", channelType: "dm" }, "Ana Lopes", "Ana Lopes"],
  ["a machine-id label with a live name", { name: "x", label: KEY, kind: "person" }, "Bo", "Bo"],
  ["an alias with a live name", { name: "zezi-voz", label: "zezi-voz", kind: "bot" }, "Helper", "Helper"],
  ["an alias alone", { name: "platform-bot", label: "platform-bot", kind: "bot" }, "", "Ostra"],
  ["machine ids only", { name: KEY, label: KEY, kind: "bot" }, "", "Bot"],
])("%s", (_name, entry, live, title) => {
  expect(conversationTitle(entry, live)).toBe(title);
});

test("agentConversationTitle prefers a readable display name, then channel name", () => {
  expect(agentConversationTitle({ displayName: "ostra", channelName: "Sales bot" })).toBe("Sales bot");
  expect(agentConversationTitle({ displayName: " Scout ", channelName: "x" })).toBe("Scout");
  expect(agentConversationTitle({ displayName: KEY, channelName: "" })).toBe("Bot");
});
