// Settings → Hosted communities: the communities this member may switch to, switching and removing
// them, and registering another Host's origin on this device.
import { useState } from "react";
import { DEFAULT_TENANT_HOST } from "../../platform/buildConfig";
import { communityHostForSlug, validateCommunitySlug } from "../../platform/communities";
import { Button } from "../../platform/ui/Button";
import { useHostRegistry } from "../../shell/communitySwitch/hooks";
import { runUnlessHandled } from "../../shell/sidebar/CommunitySwitcher";
import { useRegisteredHostMemberships } from "../useRegisteredHostMemberships";
import { SettingsTextInput } from "./controls";
import { SettingsIntro, SettingsRow, SettingsSection } from "./layout";

export interface HostedCommunitiesPanelProps {
  pubkey: string | null | undefined;
  /** The root's community switch; answering exactly true means it took the switch over. */
  onSwitch?: (hostOrigin: string) => unknown;
}

const failureText = (reason: unknown, fallback: string) => (reason instanceof Error && reason.message ? reason.message : fallback);

export function HostedCommunitiesPanel({ pubkey, onSwitch }: HostedCommunitiesPanelProps) {
  const registry = useHostRegistry();
  const listed = useRegisteredHostMemberships(pubkey, registry.hosts);
  const [slug, setSlug] = useState("");
  const [name, setName] = useState("");
  const [error, setError] = useState<string | null>(null);
  const preview = validateCommunitySlug(slug);

  /** Whether the root's switch took it (it then tells the registry's readers itself). */
  const switchTo = (hostOrigin: string) => runUnlessHandled(hostOrigin, registry.switchTo, onSwitch);
  const remove = (hostOrigin: string) => {
    try {
      if (hostOrigin !== registry.activeHost?.hostOrigin) {
        registry.remove(hostOrigin);
        return;
      }
      // The active community goes: the next one listed here becomes active by the same switch as
      // "Switch" (a fresh shell, an emptied query cache), and only then is the old one dropped.
      const next = listed.find((host) => host.hostOrigin !== hostOrigin);
      if (!next) throw new Error("Keep at least one community.");
      const handled = switchTo(next.hostOrigin);
      registry.remove(hostOrigin, { notify: !handled });
    } catch (reason) {
      setError(failureText(reason, "Could not remove"));
    }
  };
  const register = () => {
    setError(null);
    let origin: string;
    try {
      const trimmed = name.trim();
      origin = registry.register({ slug, ...(trimmed ? { name: trimmed } : {}) }).hostOrigin;
    } catch (reason) {
      setError(failureText(reason, "Could not add community"));
      return;
    }
    setSlug("");
    setName("");
    try {
      switchTo(origin);
    } catch (reason) {
      setError(failureText(reason, "Could not add community"));
    }
  };

  return (
    <>
      <SettingsIntro>
        Each community has its own subdomain of {DEFAULT_TENANT_HOST}; the first Host stays on {DEFAULT_TENANT_HOST} itself, and the second
        built-in community is registered too so its membership can be checked. Communities are invite-only — there is no self-serve portal.
        Only Hosts where the directory lists you as an active member appear here. Adding a row registers an origin on this device once that Host
        exists.
      </SettingsIntro>
      <SettingsSection title="Your communities">
        {listed.map((host) => (
          <SettingsRow key={host.hostOrigin} label={host.name} description={`${host.host} · ${host.hostOrigin}`}>
            {host.hostOrigin === registry.activeHost?.hostOrigin ? (
              <span data-testid={`hosted-community-active-${host.slug}`} className="text-sm font-medium text-emerald-500">
                Active
              </span>
            ) : (
              <Button size="sm" variant="outline" data-testid={`hosted-community-switch-${host.slug}`} onClick={() => switchTo(host.hostOrigin)}>
                Switch
              </Button>
            )}
            {listed.length > 1 ? (
              <Button size="sm" variant="ghost" data-testid={`hosted-community-remove-${host.slug}`} onClick={() => remove(host.hostOrigin)}>
                Remove
              </Button>
            ) : null}
          </SettingsRow>
        ))}
      </SettingsSection>
      <SettingsSection title="Register a Host origin">
        <SettingsRow label="Slug" description={`Becomes {slug}.${DEFAULT_TENANT_HOST}`}>
          <SettingsTextInput
            value={slug}
            placeholder="acme"
            testId="hosted-community-slug"
            onChange={(value) => {
              setSlug(value);
              setError(null);
            }}
          />
        </SettingsRow>
        <SettingsRow label="Display name">
          <SettingsTextInput value={name} placeholder="Acme" testId="hosted-community-name" onChange={setName} />
        </SettingsRow>
        {preview.ok ? (
          <SettingsRow label="Origin">
            <span data-testid="hosted-community-preview" className="font-mono text-xs text-foreground">
              https://{communityHostForSlug(preview.slug)}
            </span>
          </SettingsRow>
        ) : null}
      </SettingsSection>
      {error ? (
        <p data-testid="hosted-community-error" role="alert" className="text-sm text-destructive">
          {error}
        </p>
      ) : null}
      <Button data-testid="settings-add-community" onClick={register}>
        Register community
      </Button>
    </>
  );
}
