// A bot's name as the member gave it, shared: remembered for its conversations on this page and,
// for a signed-in member, written to the community's directory so other members see it too.
import { directoryContextFor, putBotDisplayName } from "../../directory/client";
import { canonicalBotId, rememberBotDisplayName } from "../../chat/botNames";

/** Never fails: a directory that refuses (a member who is no admin) or cannot be reached is left as it is. */
export async function shareBotDisplayName(botId: string, name: string, memberKey: string | null | undefined, tenantUrl?: string): Promise<void> {
  const id = canonicalBotId(botId);
  const shown = name.trim();
  if (id === "" || shown === "") return;
  rememberBotDisplayName(id, shown);
  const key = memberKey?.trim() ?? "";
  if (key === "") return;
  try {
    await putBotDisplayName(directoryContextFor(key, tenantUrl), id, shown);
  } catch {
    // The name is kept on this device; the directory gets it with the next rename.
  }
}
