// What a chat rig screen receives: the live model of the active community (the result of
// `useCommunityRelay`) and the community it belongs to. A screen is one file under ./screens whose
// default export takes these props; `?screen=<file name>` picks it.
import { createContext, useContext } from "react";
import type { CommunityRelay } from "../../src/chat/relayModel";

export interface ChatRigScreenProps {
  relay: CommunityRelay;
  /** The tenant URL the model was made for. */
  tenantUrl: string;
  /** Makes another registered community the active one (the rig mounts its model afresh, as the shell does). */
  switchCommunity(hostOrigin: string): void;
}

export const ChatRigContext = createContext<ChatRigScreenProps | null>(null);

/** The rig's props from anywhere inside a screen. */
export function useChatRig(): ChatRigScreenProps {
  const value = useContext(ChatRigContext);
  if (!value) throw new Error("useChatRig outside the chat rig");
  return value;
}

/** The model's state as plain JSON (maps become objects, sets arrays), for browser tests to read. */
export function plainRelayState(relay: CommunityRelay): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(relay)) {
    if (typeof value === "function") continue;
    if (value instanceof Map) {
      out[key] = Object.fromEntries([...value].map(([k, v]) => [k, v instanceof Set ? [...v] : v]));
    } else if (value instanceof Set) {
      out[key] = [...value];
    } else {
      out[key] = value;
    }
  }
  return out;
}
