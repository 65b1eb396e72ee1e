// The computer panel's "Routines" tab: the agent's routines, and the form for the one chosen (or a
// new one); closing the form returns to the list.
import { useState } from "react";
import type { Routine } from "../../directory/client";
import { RoutineFormPanel } from "./RoutineFormPanel";
import { RoutinesList } from "./RoutinesList";
import type { TestRunDesk } from "./testRunGate";

export interface RoutinesTabProps {
  directoryHttpUrl: string;
  communityHost: string;
  pubkey: string | null | undefined;
  /** The agent conversation's id. */
  botId: string | null | undefined;
  desk: TestRunDesk;
}

type Open = { routine: Routine | null } | null;

export function RoutinesTab({ directoryHttpUrl, communityHost, pubkey, botId, desk }: RoutinesTabProps) {
  const [open, setOpen] = useState<Open>(null);
  const target = { directoryHttpUrl, communityHost, pubkey, botId };
  if (open) {
    return <RoutineFormPanel {...target} routine={open.routine} desk={desk} onClose={() => setOpen(null)} />;
  }
  return <RoutinesList {...target} onOpen={(routine) => setOpen({ routine })} onAdd={() => setOpen({ routine: null })} />;
}
