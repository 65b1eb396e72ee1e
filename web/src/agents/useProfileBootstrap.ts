// An active member's profile on the community relay: when the relay knows no usable name for the
// member, the directory's display name (and e-mail) is published there, once per key and name.
import { useEffect, useLayoutEffect, useRef } from "react";
import { memberProfileToPublish, type DirectoryMemberProfile } from "../chat/relayHelpers";
import type { MemberProfile } from "../chat/memberLabels";

export interface ProfileBootstrapInput {
  connectionState: string;
  ownKey: string | null | undefined;
  member: DirectoryMemberProfile | null | undefined;
  fetchProfile: (pubkey: string) => Promise<MemberProfile | null>;
  publishProfile: (profile: Record<string, unknown>) => Promise<void>;
}

/** "<own key, lower case>:<display name>:<e-mail>": what one attempt is for. */
export function profileAttemptKey(ownKey: string, member: DirectoryMemberProfile): string {
  return [ownKey.toLowerCase(), member.displayName ?? "", member.email ?? ""].join(":");
}

export function useProfileBootstrap({ connectionState, ownKey, member, fetchProfile, publishProfile }: ProfileBootstrapInput): void {
  const io = useRef({ fetchProfile, publishProfile, member });
  useLayoutEffect(() => {
    io.current = { fetchProfile, publishProfile, member };
  });
  const attempted = useRef(new Set<string>());
  const key = ownKey?.trim() ?? "";
  const ready = connectionState === "connected" && key !== "" && member?.appStatus === "active";
  const attempt = ready && member ? profileAttemptKey(key, member) : null;

  useEffect(() => {
    if (attempt === null || attempted.current.has(attempt)) return;
    attempted.current.add(attempt);
    const { fetchProfile: fetch, publishProfile: publish, member: forMember } = io.current;
    let current = true;
    let settled = false;
    const forget = () => attempted.current.delete(attempt);
    fetch(key)
      .then((relayProfile) => {
        // The inputs changed meanwhile: this answer is not for them.
        if (!current) return;
        const profile = memberProfileToPublish({ selfPubkey: key, member: forMember, relayProfile });
        return profile ? publish(profile) : undefined;
      })
      .then(
        () => {
          settled = true;
        },
        () => {
          settled = true;
          forget();
        },
      );
    return () => {
      current = false;
      // An attempt cut short (a dropped connection, for one) is tried again when the inputs return.
      if (!settled) forget();
    };
  }, [attempt, key]);
}
