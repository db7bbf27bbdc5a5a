import logo from '../stil/kelvo-logo.svg?inline';

// The application's logo, decorative.
export function Logo({ groesse = 22 }: { groesse?: number }) {
  return <img src={logo} alt="" aria-hidden="true" width={groesse} height={groesse} />;
}
