// Third step: the MCP roles and, where offered, the certificate switch.
import { RoleSwitches, Switch } from "../form/fields";
import { StepError } from "./StepError";
import type { Wizard } from "./useWizard";

export function OptionsStep({ w }: { w: Wizard }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="font-semibold">Finishing touches</h3>
      <RoleSwitches form={w.form} change={w.change} large />
      {w.spec.offersInsecureTls && (
        <Switch
          large
          label="Trust an unverifiable certificate"
          hint="For a private-IP ORDS endpoint whose certificate this machine has no chain for. Off means the connection is refused unless the certificate checks out."
          checked={w.form.allowInvalidCerts}
          onChange={(allowInvalidCerts) => w.change({ allowInvalidCerts })}
        />
      )}
      <StepError w={w} />
    </section>
  );
}
