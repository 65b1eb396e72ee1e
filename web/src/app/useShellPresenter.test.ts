import { expect, test } from "vitest";
import type { Route } from "../platform/hashRouter";
import { presenterRouteBot } from "./useShellPresenter";

const route = (view: Route["view"], botId: string | null): Route => ({ view, botId, channelId: null, settingsSection: "profile", contactId: null }) as Route;

test("the presenter follows a bot page's bot, but never the built-in agent's", () => {
  expect(presenterRouteBot(route("bot", " scout "))).toBe("scout");
  expect(presenterRouteBot(route("bot", "ostra"))).toBeNull();
  expect(presenterRouteBot(route("bot", "zezi-voz"))).toBeNull();
  expect(presenterRouteBot(route("bot", " "))).toBeNull();
  expect(presenterRouteBot(route("channel", "scout"))).toBeNull();
});
